#include <wx/intl.h>
#include <wx/log.h>

#include "Common/gwxFileCommon.h"
#include "ui/MainFrame.h"
#include "ui/NewPassDlg.h"
#include "ui/PasswordDlg.h"

bool MainFrame::PasswordCheck()
{
    wxLogStatus(this, "%s Password...", applicationName);

    bool result = false;
    bool newPasswordWanted = true;
    if (lockFile.Load(consumerKey)) {
        newPasswordWanted = false;
        helpTopic = 3;
        wxString message = "Please enter your password:";
        bool retry = false;
        const wxString title = "Enter " + applicationName + " Password";
        for (;;) {
            PasswordDlg dialog(this, message, title, retry);
            if (dialog.ShowModal() == wxID_OK) {
                wxString candidate = dialog.password;
                const bool matches = lockFile.CheckPassword(candidate);
                WipeString(candidate);
                if (matches) {
                    result = true;
                    break;
                }
                message = wxGetTranslation("Invalid Password - Please try again");
                retry = true;
            } else {
                newPasswordWanted = dialog.newPasswordRequested;
                break;
            }
        }
    } else if (lockFile.ReadFailed()) {
        // The error names the file and why; a new password would replace a
        // file that may still hold wanted companies.
        newPasswordWanted = false;
    }

    if (newPasswordWanted) {
        wxString message = "Please enter a new password to protect your QuickBooks connections:\n"
                           "(this should not be the same as your QuickBooks Online login)\n";
        if (lockFile.IsLoaded())
            message += "After password change " + applicationName + " must be re-authorised on QuickBooks.";
        const wxString title = "New " + applicationName + " Password";
        helpTopic = 4;
        const bool replacing = lockFile.IsLoaded();
        NewPassDlg dialog(this, message, title);
        if (dialog.ShowModal() == wxID_OK) {
            // One copy per use: the credential file may wipe what it is given.
            wxString forFile = dialog.password;
            // Without a file when asked, the user was not warned that one is
            // replaced: one that another program made meanwhile is kept.
            const bool created =
                lockFile.CreateFile(forFile, replacing ? QBLockFile::Create::Replace : QBLockFile::Create::NewOnly);
            WipeString(forFile);
            if (lockFile.Load(consumerKey)) {
                wxString candidate = dialog.password;
                result = lockFile.CheckPassword(candidate);
                WipeString(candidate);
                if (!result && !created)
                    wxLogError("%s", QBLockFile::kMadeElsewhereText);
            } else {
                wxLogError("File error saving password.");
                result = false;
            }
        }
    }

    helpTopic = 0;
    ClearStatus();
    return result;
}
