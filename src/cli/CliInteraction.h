// The core's questions answered on the terminal. Which company to use is
// decided by the command line beforehand; the authorisation flow in the
// browser runs only for the authorise command.
#pragma once

#include "Common/UserInteraction.h"

class CliInteraction : public UserInteraction {
public:
    // The company chooser answers with this stored company; a request to
    // start the browser flow is refused and remembered.
    void UseStoredCompany(const wxString& name);
    // The chooser answers "--NEW--" and the browser flow runs.
    void UseNewAuthorisation();

    // The core wanted a new authorisation while a stored company was in use.
    bool AuthorisationRefused() const { return authorisationRefused; }
    // The user ended the code entry (end of input or Ctrl+C).
    bool CodesCancelled() const { return codesCancelled; }

    int ChooseFromList(const wxString& caption, const wxString& message, const wxArrayString& choices) override;
    bool ConfirmOkCancel(const wxString& caption, const wxString& text) override;
    bool AskYesNo(const wxString& caption, const wxString& text) override;
    void OpenBrowser(const wxString& url) override;
    void WaitForBrowser(int milliseconds) override;
    bool EnterAuthorisationCodes(const wxString& title, wxString& companyId, wxString& authorisationCode) override;
    bool WaitForRedirect(const wxString& caption, const wxString& text, int seconds,
                         const std::function<bool(int milliseconds)>& poll) override;

private:
    wxString storedCompany;
    bool newAuthorisation = false;
    bool authorisationRefused = false;
    bool codesCancelled = false;
    bool browserStarted = false;
};
