// The program's prompts and boxes used from the keyboard alone: each Alt
// letter presses one button. Two buttons sharing a letter only pass the
// focus back and forth, and neither is ever pressed.
#include <gtest/gtest.h>

#include "gui/GuiTestSupport.h"
#include "ui/AuthCodeEntryDlg.h"
#include "ui/BackupResultBox.h"
#include "ui/BrowserAddressDlg.h"
#include "ui/NewPassDlg.h"
#include "ui/PasswordDlg.h"

TEST(DialogKeys, EachAltLetterOfAPromptPressesOneButton)
{
    PasswordDlg password(nullptr, "Please enter your password:", "Enter Quillvault Password");
    NewPassDlg newPassword(nullptr, "Please enter a new password:", "New Quillvault Password");
    AuthCodeEntryDlg codes(nullptr, "Enter QuickBooks Authorisation Codes");
    BrowserAddressDlg address(nullptr, "No Web Browser Started",
                              "Please open this address:", "http://127.0.0.1:1/connect/oauth2?client_id=x");
    for (wxDialog* dialog : {static_cast<wxDialog*>(&password), static_cast<wxDialog*>(&newPassword),
                             static_cast<wxDialog*>(&codes), static_cast<wxDialog*>(&address)}) {
        SCOPED_TRACE(dialog->GetTitle());
        MnemonicLetters letters;
        ControlMnemonics(dialog, letters);
        EXPECT_EQ(SharedMnemonics(letters), "");
    }
}

TEST(DialogKeys, ResultBoxOpenFolderAndOKHaveLettersOfTheirOwn)
{
    // The box is shown for real: its buttons carry the labels as the user sees them.
    MnemonicLetters letters;
    ScopedRealDialogs real([&letters](wxDialog* dialog) {
        if (!dialog->IsModal())
            return; // the program's box, which shows the toolkit's box in its place
        ControlMnemonics(dialog, letters);
        dialog->EndModal(wxID_CANCEL);
    });
    ModalWatchdog watchdog;
    ShowBackupResult(nullptr, "Quillvault Information", "Downloaded 35 of 35 backup files.", "/home/u/Q",
                     RunStatus::Complete);
    EXPECT_EQ(letters.size(), 2u) << "Open Folder and OK each need a letter";
    EXPECT_EQ(SharedMnemonics(letters), "");
}
