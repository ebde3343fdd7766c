// The core's questions answered for a connection to one stored company made
// without the user at the chooser: the chooser picks that company, and a
// request to authorise afresh in the browser is refused.
#pragma once

#include "Common/UserInteraction.h"

class StoredCompanyChoice : public UserInteraction {
public:
    explicit StoredCompanyChoice(const wxString& name) : name(name) {}

    const wxString& Name() const { return name; }
    // The stored authorisation was not usable: a new one was wanted.
    bool AuthorisationWanted() const { return authorisationWanted; }

    int ChooseFromList(const wxString&, const wxString&, const wxArrayString& choices) override
    {
        // The chooser lists the stored companies, then the new entry.
        for (size_t i = 0; i + 1 < choices.size(); ++i)
            if (choices[i] == name)
                return static_cast<int>(i);
        return -1;
    }
    bool ConfirmOkCancel(const wxString&, const wxString&) override
    {
        authorisationWanted = true;
        return false;
    }
    bool AskYesNo(const wxString&, const wxString&) override { return false; }
    void OpenBrowser(const wxString&) override {}
    void WaitForBrowser(int) override {}
    bool EnterAuthorisationCodes(const wxString&, wxString&, wxString&) override
    {
        authorisationWanted = true;
        return false;
    }
    bool WaitForRedirect(const wxString&, const wxString&, int, const std::function<bool(int)>&) override
    {
        authorisationWanted = true;
        return false;
    }

private:
    wxString name;
    bool authorisationWanted = false;
};
