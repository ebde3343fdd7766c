// The desktop program's answers to the core's questions: the toolkit's
// dialogs and message boxes as the program lays them out.
#pragma once

#include <wx/longlong.h>

#include "Common/UserInteraction.h"

class wxWindow;

class GuiUserInteraction : public UserInteraction {
public:
    // `helpTarget` receives the context-help command of F1 in the code dialog.
    explicit GuiUserInteraction(wxWindow* helpTarget) : helpTarget(helpTarget) {}

    int ChooseFromList(const wxString& caption, const wxString& message, const wxArrayString& choices) override;
    bool ConfirmOkCancel(const wxString& caption, const wxString& text) override;
    bool AskYesNo(const wxString& caption, const wxString& text) override;
    // When no browser starts, the address is shown in a box to copy from.
    void OpenBrowser(const wxString& url) override;
    void WaitForBrowser(int milliseconds) override;
    bool EnterAuthorisationCodes(const wxString& title, wxString& companyId, wxString& authorisationCode) override;
    // A progress box that pulses while the browser hands the authorisation
    // back, with Cancel; the window keeps handling its events meanwhile.
    bool WaitForRedirect(const wxString& caption, const wxString& text, int seconds,
                         const std::function<bool(int milliseconds)>& poll) override;

private:
    wxWindow* helpTarget;
    bool browserStarted = false;
    wxLongLong launchedAt = 0;
    // The last address handed to the browser, offered again while waiting for it.
    wxString lastAddress;
};
