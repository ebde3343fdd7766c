// Where the backup goes: the output folder shown in the main window, the
// button that opens it in the file manager, and the text of the result box.
#include <fstream>

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "gui/GuiTestSupport.h"
#include "support/TempDir.h"
#include "ui/BackupResultBox.h"
#include "ui/MainFrame.h"

TEST(OutputFolder, MainWindowShowsTheFolderAndFollowsTheChooser)
{
    TempDir chosen;
    TestMainFrame frame;
    auto* field = wxDynamicCast(frame->FindWindow("outputFolder"), wxTextCtrl);
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->IsEditable());
    EXPECT_EQ(field->GetValue(), frame->GetOutputFolder());

    ScopedRealDialogs real(
        [&](wxDialog* dialog) { AcceptDirDialog(wxDynamicCast(dialog, wxDirDialog), chosen.Path()); });
    ModalWatchdog watchdog;
    SendCommand(frame.get(), MainFrameIds::Get().changeFolder, wxEVT_BUTTON);
    EXPECT_EQ(frame->GetOutputFolder(), chosen.Path());
    EXPECT_EQ(field->GetValue(), chosen.Path());
}

TEST(OutputFolder, FieldHasTheRowsWidthAndShortensOnlyWhatDoesNotFit)
{
    TempDir root;
    const wxString usual = root.Path() + "/Quillvault";
    wxString deep = root.Path() + "/home/anna";
    for (int i = 0; i < 4; ++i)
        deep += "/an-unusually-long-folder-name-number-" + wxString::Format("%d", i);
    deep += "/Quillvault-last";
    ASSERT_TRUE(wxFileName::Mkdir(usual, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(wxFileName::Mkdir(deep, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));

    int usualFrameWidth = 0;
    {
        StoreLastPath(usual);
        TestMainFrame frame;
        auto* field = wxDynamicCast(frame->FindWindow("outputFolder"), wxTextCtrl);
        ASSERT_NE(field, nullptr);
        usualFrameWidth = frame->GetSize().x;
        EXPECT_EQ(field->GetValue(), usual);
        EXPECT_EQ(field->GetToolTipText(), usual);
        // Whole, with room to spare: the field takes the width the row has.
        EXPECT_LT(field->GetTextExtent(usual).x, field->GetClientSize().x);
        EXPECT_LT(field->GetTextExtent("/home/anna/Documents/Quillvault").x, field->GetClientSize().x * 3 / 4);
        EXPECT_GT(field->GetSize().x, frame->GetClientSize().x / 2);
    }
    {
        StoreLastPath(deep);
        TestMainFrame frame;
        auto* field = wxDynamicCast(frame->FindWindow("outputFolder"), wxTextCtrl);
        ASSERT_NE(field, nullptr);
        SaveScreenshot(frame.get(), "long-output-folder");
        // The window keeps its size; the path gives way in its middle.
        EXPECT_EQ(frame->GetSize().x, usualFrameWidth);
        EXPECT_EQ(frame->GetOutputFolder(), deep);
        EXPECT_EQ(field->GetToolTipText(), deep);
        const wxString shown = field->GetValue();
        EXPECT_TRUE(shown.Contains("...") || shown.Contains(wxString::FromUTF8("\xE2\x80\xA6"))) << shown;
        EXPECT_TRUE(shown.StartsWith(root.Path().Left(5))) << shown;
        EXPECT_TRUE(shown.EndsWith("/Quillvault-last")) << shown;
        EXPECT_LE(field->GetTextExtent(shown).x, field->GetClientSize().x);
    }
}

TEST(OutputFolder, OpenHandsTheFolderToTheDesktopsOpener)
{
    // A stand-in for xdg-open that notes what it was asked to open.
    TempDir bin;
    const wxString note = bin.File("opened.txt");
    const wxString script = bin.File("xdg-open");
    {
        std::ofstream out(script.utf8_str().data());
        out << "#!/bin/sh\nprintf '%s' \"$1\" > '" << note.utf8_str().data() << "'\n";
    }
    ASSERT_EQ(wxExecute("chmod +x " + script, wxEXEC_SYNC), 0);
    wxString path;
    wxGetEnv("PATH", &path);
    wxSetEnv("PATH", bin.Path() + ":" + path);

    TestMainFrame frame;
    SendCommand(frame.get(), MainFrameIds::Get().openFolder, wxEVT_BUTTON);
    const bool opened = WaitUntil([&] { return wxFileName::FileExists(note) && wxFileName::GetSize(note) > 0; }, 10);
    wxSetEnv("PATH", path);
    ASSERT_TRUE(opened);
    std::ifstream in(note.utf8_str().data());
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(wxString::FromUTF8(got), frame->GetOutputFolder());
}

TEST(OutputFolder, ResultBoxKeepsTheResultFirstAndNamesTheFolder)
{
    const struct {
        const char* result;
        RunStatus status;
        const char* text;
    } table[] = {
        {"Downloaded 35 of 35 backup files.", RunStatus::Complete,
         "Downloaded 35 of 35 backup files.\n\nSaved in:\n/home/u/Q"},
        {"Downloaded 3 of 35 backup files.", RunStatus::Cancelled,
         "The backup was cancelled; the files saved so far are kept.\nDownloaded 3 of 35 backup files.\n\n"
         "Saved in:\n/home/u/Q"},
        // A run that failed must not read like a finished one at a glance.
        {"Downloaded 14 of 35 backup files.", RunStatus::Failed,
         "Downloaded 14 of 35 backup files.\nThe backup is incomplete (the errors shown before say why); the "
         "files saved so far are kept.\n\nSaved in:\n/home/u/Q"},
        // A run the worker refused says what to do instead.
        {"Invalid request?", RunStatus::Failed,
         "Invalid request?\n\nConnect to the company with CONNECT TO QUICKBOOKS, then press BACKUP NOW again."},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.result);
        EXPECT_EQ(BackupResultText(row.result, "/home/u/Q", row.status), row.text);
    }
}
