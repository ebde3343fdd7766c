// A credential file that cannot be read, as the window meets it: CONNECT
// reports the file and why, and never offers a new password over it. Nor
// does its first password replace a file another program made meanwhile.
#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include "QBCommon/QBLockFile.h"
#include "app/MyLogGui.h"
#include "gui/DialogDriver.h"
#include "gui/GuiTestSupport.h"
#include "support/TempDir.h"
#include "ui/MainFrame.h"
#include "ui/NewPassDlg.h"

namespace {

// A folder in the credential file's place, for as long as it lives. (As
// root a file of mode 000 is still readable; a folder never is.)
struct FolderInPlace {
    explicit FolderInPlace(const wxString& path) : path(path)
    {
        // An earlier test's file would be read as it is.
        if (wxFileName::FileExists(path))
            wxRemoveFile(path);
        made = wxFileName::Mkdir(path, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    }
    ~FolderInPlace() { wxFileName::Rmdir(path); }
    wxString path;
    bool made = false;
};

} // namespace

TEST(CredentialFile, ConnectReportsAnUnreadableFileAndLeavesItAlone)
{
    TestMainFrame frame;
    const wxString path = frame->GetLockFile().GetFilePath();
    FolderInPlace folder(path);
    ASSERT_TRUE(folder.made);
    wxLog* previous = wxLog::SetActiveTarget(new MyLogGui);
    {
        // The error box with its next step, and no other dialog: no new-password prompt.
        DialogDriver dialogs;
        dialogs.MessageBox("Quillvault Error",
                           "Error - Failed to read file:\n" + path +
                               "\nIs a directory\n\nCheck that the file is there and readable, then try again.",
                           wxID_CANCEL);
        SendCommand(frame.get(), MainFrameIds::Get().connect, wxEVT_BUTTON);
        wxLog::FlushActive();
        EXPECT_TRUE(WaitUntil([&] { return dialogs.Done(); }, 10))
            << "still expected: " << dialogs.Remaining().utf8_str().data();
        EXPECT_EQ(dialogs.History().size(), 1u);
    }
    delete wxLog::SetActiveTarget(previous);

    EXPECT_FALSE(frame->IsConnected());
    EXPECT_TRUE(wxFileName::DirExists(path));
}

// The command line's first authorise makes the credential file, under its own
// password, while the window asks for its first one: the file, with whatever
// that program stores in it, is kept.
TEST(CredentialFile, AFileMadeWhileTheFirstPasswordIsAskedIsKept)
{
    TestMainFrame frame;
    const wxString path = frame->GetLockFile().GetFilePath();
    if (wxFileName::FileExists(path))
        wxRemoveFile(path);
    std::string made;
    wxLog* previous = wxLog::SetActiveTarget(new MyLogGui);
    {
        DialogDriver dialogs;
        dialogs.Dialog<NewPassDlg>(
            "New Quillvault Password",
            [&](NewPassDlg* dialog) {
                QBLockFile other;
                wxString otherPassword = "other-program-1";
                EXPECT_TRUE(other.CreateFile(otherPassword, QBLockFile::Create::NewOnly));
                made = ReadFileBytes(path);
                dialog->GetPasswordCtrl()->SetValue("window-password-1");
                dialog->GetConfirmationCtrl()->SetValue("window-password-1");
            },
            "");
        // The box wraps the sentence.
        dialogs.MessageBoxWhere(
            "Quillvault Error",
            [](wxString text) {
                text.Replace("\n", " ");
                return text == QBLockFile::kMadeElsewhereText;
            },
            "the file made meanwhile", wxID_CANCEL);
        SendCommand(frame.get(), MainFrameIds::Get().connect, wxEVT_BUTTON);
        wxLog::FlushActive();
        EXPECT_TRUE(WaitUntil([&] { return dialogs.Done(); }, 10))
            << "still expected: " << dialogs.Remaining().utf8_str().data();
    }
    delete wxLog::SetActiveTarget(previous);

    EXPECT_FALSE(frame->IsConnected());
    EXPECT_FALSE(made.empty());
    EXPECT_EQ(ReadFileBytes(path), made);
    wxRemoveFile(path);
}
