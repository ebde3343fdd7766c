// A stand-in for the user: answers the core's questions from a script and
// records every question it was asked, in order.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "Common/UserInteraction.h"

class ScriptedInteraction : public UserInteraction {
public:
    enum class Kind { Choose, Confirm, YesNo, Browser, Wait, Codes };

    struct Question {
        Kind kind;
        wxString caption; // caption or title; empty for Browser and Wait
        wxString text;    // message, URL, or the wait in milliseconds
        wxArrayString choices;
    };

    // Scripted answers, taken from the front. When a queue is empty the
    // answer is the user backing out: -1, Cancel, No.
    std::deque<int> choices;
    std::deque<bool> confirmations;
    std::deque<bool> yesNo;
    // Fills in the two codes; return false for Cancel. Without it the dialog
    // is cancelled.
    std::function<bool(wxString& companyId, wxString& authorisationCode)> enterCodes;
    // Called when the browser would be opened, with its URL.
    std::function<void(const wxString& url)> onBrowser;

    int ChooseFromList(const wxString& caption, const wxString& message, const wxArrayString& list) override;
    bool ConfirmOkCancel(const wxString& caption, const wxString& text) override;
    bool AskYesNo(const wxString& caption, const wxString& text) override;
    void OpenBrowser(const wxString& url) override;
    void WaitForBrowser(int milliseconds) override;
    bool EnterAuthorisationCodes(const wxString& title, wxString& companyId, wxString& authorisationCode) override;

    const std::vector<Question>& Asked() const { return asked; }
    // How many questions of one kind were asked.
    int Count(Kind kind) const;
    // The last question of one kind; a default Question when there is none.
    Question Last(Kind kind) const;
    void Clear() { asked.clear(); }

private:
    std::vector<Question> asked;
};
