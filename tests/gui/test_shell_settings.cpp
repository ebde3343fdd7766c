// The output folder across starts: the default folder, the stored folder, a
// stored folder that is no longer usable, and the folder chooser.
#include <memory>

#include <gtest/gtest.h>
#include <wx/dirdlg.h>
#include <wx/menu.h>
#include <wx/numdlg.h>
#include <wx/spinctrl.h>
#include <wx/utils.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "app/MainApp.h"
#include "gui/DialogDriver.h"
#include "gui/GuiTestSupport.h"
#include "support/TempDir.h"
#include "ui/MainFrame.h"

namespace {

wxString DefaultFolder()
{
    return wxStandardPaths::Get().GetDocumentsDir() + "/Quillvault";
}

} // namespace

TEST(ShellSettings, FirstStartUsesTheDocumentsSubFolderAndWritesNothing)
{
    wxFileName::Rmdir(DefaultFolder());
    ASSERT_FALSE(wxFileName::DirExists(DefaultFolder()));

    TestMainFrame frame;

    EXPECT_EQ(wxGetApp().outputFolder, DefaultFolder());
    EXPECT_EQ(frame->GetOutputFolder(), DefaultFolder());
    EXPECT_EQ(frame->savedFolder, DefaultFolder());
    EXPECT_TRUE(wxFileName::DirExists(DefaultFolder()));
    bool stored = true;
    ReadLastPath(&stored);
    EXPECT_FALSE(stored);
}

TEST(ShellSettings, StoredFolderIsUsedUnchanged)
{
    TempDir folder;
    StoreLastPath(folder.Path());

    TestMainFrame frame;

    EXPECT_EQ(frame->GetOutputFolder(), folder.Path());
    EXPECT_EQ(ReadLastPath(), folder.Path());
}

TEST(ShellSettings, StoredFolderThatIsNoLongerAFolderIsReplacedByTheDefault)
{
    TempDir scratch;
    const wxString deleted = scratch.File("gone");
    const wxString file = scratch.File("a-file");
    ASSERT_TRUE(WriteFileBytes(file, "x"));
    const wxString cases[] = {deleted, file, "$QV_TEST_VARIABLE_THAT_IS_NOT_SET/backups"};

    for (const wxString& stored : cases) {
        SCOPED_TRACE(stored.utf8_str().data());
        StoreLastPath(stored);
        std::unique_ptr<TestMainFrame> frame;
        MessageBoxSeen seen;
        // A desktop without a notification service gets a plain message instead.
        // The notice comes once the window stands where it opened.
        wxTEST_DIALOG(
            {
                frame = std::make_unique<TestMainFrame>();
                PumpEvents();
            },
            ExpectMessageBox(wxID_OK, &seen).Optional());

        if (seen.count) {
            // The caption may be cut short by the title bar: the body says it all.
            EXPECT_EQ(seen.title, "Quillvault");
            // It names the folder that is missing and the one used instead.
            EXPECT_TRUE(seen.message.StartsWith(
                "Last Quillvault folder not found.\nUsing default output folder.\n\nNot found:\n"))
                << seen.message;
            EXPECT_TRUE(seen.message.EndsWith("\n\nBackups now go to:\n" + DefaultFolder())) << seen.message;
            if (stored == deleted || stored == file) {
                EXPECT_TRUE(seen.message.Contains("\n" + stored + "\n")) << seen.message;
            }
            EXPECT_TRUE(seen.style & wxICON_INFORMATION);
        }
        EXPECT_EQ((*frame)->GetOutputFolder(), DefaultFolder());
        EXPECT_EQ(ReadLastPath(), DefaultFolder());
    }
}

TEST(ShellSettings, ChosenFolderIsStoredAtOnceAndUsedByTheNextStart)
{
    TempDir chosen;
    {
        TestMainFrame frame;
        LogCapture log;
        ScopedRealDialogs real([&](wxDialog* dialog) {
            auto* chooser = dynamic_cast<wxDirDialog*>(dialog);
            ASSERT_NE(chooser, nullptr);
            AcceptDirDialog(chooser, chosen.Path());
        });
        ModalWatchdog watchdog;
        SendCommand(frame.get(), MainFrameIds::Get().changeFolder);

        EXPECT_EQ(real.Shown(), 1);
        EXPECT_EQ(frame->GetOutputFolder(), chosen.Path());
        EXPECT_EQ(frame->savedFolder, chosen.Path());
        EXPECT_EQ(ReadLastPath(), chosen.Path());
        EXPECT_TRUE(log.Contains(wxLOG_Status, "Set Output Folder: " + chosen.Path())) << log.Dump();
    }
    TestMainFrame next;
    EXPECT_EQ(next->GetOutputFolder(), chosen.Path());
}

TEST(ShellSettings, CancelledFolderChoiceChangesNothing)
{
    TempDir stored;
    StoreLastPath(stored.Path());
    TestMainFrame frame;

    wxTEST_DIALOG(SendCommand(frame.get(), MainFrameIds::Get().changeFolder), ExpectDirDialog("/tmp", wxID_CANCEL));

    EXPECT_EQ(frame->GetOutputFolder(), stored.Path());
    EXPECT_EQ(ReadLastPath(), stored.Path());
}

TEST(ShellSettings, DamagedSettingsFileFallsBackToTheDefaultFolder)
{
    wxString config;
    ASSERT_TRUE(wxGetEnv("XDG_CONFIG_HOME", &config));
    const wxString file = config + "/Quillvault.conf";
    const std::string cases[] = {
        "[INIT\nLAST_PATH\n=====\n",
        "[INIT]\nLAST_PATH=\n",
        "[INIT]\nLAST_PATH=\"/no/closing/quote\n",
        std::string("\xff\xfe\x00\x01[INIT]\nLAST_PATH=\xc3\x28\n", 22),
    };
    for (const std::string& content : cases) {
        SCOPED_TRACE(content);
        ASSERT_TRUE(WriteFileBytes(file, content));
        LogCapture log; // the store's own complaints, if any
        // The toolkit asserts on an entry without a name; the program runs
        // without an assertion handler, as here.
        const wxAssertHandler_t tests = wxSetAssertHandler(nullptr);
        std::unique_ptr<TestMainFrame> frame;
        wxTEST_DIALOG(frame = std::make_unique<TestMainFrame>(), ExpectMessageBox(wxID_OK).Optional());
        wxSetAssertHandler(tests);
        EXPECT_TRUE((*frame)->IsShown());
        EXPECT_EQ((*frame)->GetOutputFolder(), DefaultFolder());
    }
}

TEST(ShellSettings, ReadOnlyBackupsAreRemembered)
{
    const int id = MainFrameIds::Get().readOnly;
    for (const bool wanted : {true, false}) {
        {
            TestMainFrame frame;
            wxMenuItem* item = frame->GetMenuBar()->FindItem(id);
            ASSERT_NE(item, nullptr);
            item->Check(wanted);
            wxCommandEvent event(wxEVT_MENU, id);
            event.SetInt(wanted ? 1 : 0);
            frame->ProcessWindowEvent(event);
        }
        TestMainFrame again;
        EXPECT_EQ(again->GetMenuBar()->FindItem(id)->IsChecked(), wanted);
    }
}

TEST(ShellSettings, LongestChainIsAskedForAndRemembered)
{
    const wxString title = "Longest Chain of Incremental Backups";
    const auto spin = [](wxDialog* dialog) {
        wxSpinCtrl* found = nullptr;
        for (wxWindow* child : dialog->GetChildren())
            if (auto* control = dynamic_cast<wxSpinCtrl*>(child))
                found = control;
        return found;
    };
    ResetSettings();
    {
        TestMainFrame frame;
        EXPECT_EQ(frame->GetMaxChain(), 30);
        DialogDriver dialogs;
        dialogs.Dialog<wxNumberEntryDialog>(
            title,
            [&](wxNumberEntryDialog* dialog) {
                wxSpinCtrl* value = spin(dialog);
                ASSERT_NE(value, nullptr);
                EXPECT_EQ(value->GetValue(), 30);
                value->SetValue(7);
            },
            "longest-chain", wxID_OK);
        SendCommand(frame.get(), MainFrameIds::Get().maxChain);
        EXPECT_TRUE(dialogs.Done()) << dialogs.Remaining();
        EXPECT_EQ(frame->GetMaxChain(), 7);
    }
    TestMainFrame again;
    EXPECT_EQ(again->GetMaxChain(), 7);
    // Cancel keeps it.
    DialogDriver dialogs;
    dialogs.Dialog<wxNumberEntryDialog>(
        title, [&](wxNumberEntryDialog* dialog) { spin(dialog)->SetValue(3); }, wxEmptyString, wxID_CANCEL);
    SendCommand(again.get(), MainFrameIds::Get().maxChain);
    EXPECT_TRUE(dialogs.Done()) << dialogs.Remaining();
    EXPECT_EQ(again->GetMaxChain(), 7);
    ResetSettings();
}
