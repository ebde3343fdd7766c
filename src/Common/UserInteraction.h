// The questions that core code puts to the user. The desktop program answers
// them with its dialogs, the command line program on the terminal, and tests
// with scripted answers.
#pragma once

#include <functional>

#include <wx/arrstr.h>
#include <wx/utils.h>
#include <wx/string.h>

class UserInteraction {
public:
    virtual ~UserInteraction() = default;

    // Single choice among `choices` (first entry preselected). Returns the
    // chosen index, or -1 when the user cancelled.
    virtual int ChooseFromList(const wxString& caption, const wxString& message, const wxArrayString& choices) = 0;

    // OK/Cancel box with a warning icon; true for OK.
    virtual bool ConfirmOkCancel(const wxString& caption, const wxString& text) = 0;

    // Yes/No question; true for Yes.
    virtual bool AskYesNo(const wxString& caption, const wxString& text) = 0;

    // Opens the default browser; whether it started is not the caller's concern.
    virtual void OpenBrowser(const wxString& url) = 0;

    // Blocking pause while the browser starts.
    virtual void WaitForBrowser(int milliseconds) = 0;

    // The authorisation-code entry. Returns false when cancelled; on true the
    // two values have been trimmed of spaces, tabs and line feeds.
    virtual bool EnterAuthorisationCodes(const wxString& title, wxString& companyId, wxString& authorisationCode) = 0;

    // Waits while the browser hands an authorisation back by itself (the
    // loopback redirect): `poll(ms)` waits up to ms milliseconds and returns
    // true once the answer is there. False when the user cancelled or
    // `seconds` passed. The program's window stays responsive and offers
    // Cancel; this default just waits.
    virtual bool WaitForRedirect(const wxString& caption, const wxString& text, int seconds,
                                 const std::function<bool(int milliseconds)>& poll)
    {
        (void)caption;
        (void)text;
        for (int waited = 0; waited < seconds * 1000; waited += 200)
            if (poll(200))
                return true;
        return false;
    }
};
