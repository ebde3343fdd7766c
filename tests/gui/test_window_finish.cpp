// The window as a person meets it: whole values behind shortened fields, the
// chooser's list, the questions before De-authorise and before quitting, the
// keyboard, the password prompts, the help window and the boxes' margins,
// each driven with real keys and clicks.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpbndl.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/html/helpctrl.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/splitter.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include "app/HelpPageColours.h"
#include "app/MainApp.h"
#include "gui/GuiTestSupport.h"
#include "support/TempDir.h"
#include "ui/FindInside.h"
#include "ui/GuiUserInteraction.h"
#include "ui/MainFrame.h"
#include "ui/MessageFit.h"
#include "ui/NewPassDlg.h"
#include "ui/PasswordDlg.h"
#include "ui/ProgramMessageBox.h"
#include "ui/Resources.h"
#include "ui/ShortenedField.h"

namespace {

const wxString kEllipsis = wxString::FromUTF8("\xE2\x80\xA6");

// Presses a key as the X server delivers it to whatever has the focus.
void PressKeyHere(int keyCode, int modifiers = wxMOD_NONE)
{
    wxUIActionSimulator().Char(keyCode, modifiers);
    wxMilliSleep(100);
    PumpEvents();
}

} // namespace

TEST(WindowFinish, ShortenedFieldsShowAnEllipsisAndCopyTheWholeValue)
{
    TempDir root;
    wxString deep = root.Path();
    for (int i = 0; i < 5; ++i)
        deep += "/quarter one folder with a long name " + wxString::Format("%d", i);
    ASSERT_TRUE(wxFileName::Mkdir(deep, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    StoreLastPath(deep);
    TestMainFrame frame;
    const wxString company = "Harbourview Bakery & Cafe, Wholesale and Retail Division of the Northern Counties "
                             "and the Islands, Trading as Harbourview Fine Breads and Pastries Ltd";
    frame->SetConnectionStateForTests(true, false);
    frame->SetCompanyForTests(company, "9130355377271234");
    PumpEvents();
    SaveScreenshot(frame.get(), "long-company-name");

    const struct {
        const char* name;
        wxString full;
        bool plain; // shown as text, not as an entry field
    } fields[] = {{"companyName", company, true}, {"outputFolder", deep, false}};
    for (const auto& row : fields) {
        SCOPED_TRACE(row.name);
        auto* field = wxDynamicCast(frame->FindWindow(row.name), ShortenedField);
        ASSERT_NE(field, nullptr);
        EXPECT_FALSE(field->IsEditable());
        EXPECT_EQ(field->HasFlag(wxBORDER_NONE), row.plain);
        const wxString shown = field->GetValue();
        EXPECT_TRUE(shown.Contains(kEllipsis)) << shown;
        EXPECT_FALSE(shown.Contains("...")) << shown;
        EXPECT_EQ(field->GetToolTipText(), row.full);
        EXPECT_LE(field->GetTextExtent(shown).x, field->GetClientSize().x);

        // Select all and copy, with the keys a person uses.
        SetClipboardText("before");
        PressRealKey(field, 'A', wxMOD_CONTROL);
        PressKeyHere('C', wxMOD_CONTROL);
        EXPECT_EQ(ClipboardText(), row.full);
    }
    // The company's ID fits whole and is plain text too.
    auto* id = wxDynamicCast(frame->FindWindow("companyId"), ShortenedField);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->GetValue(), "9130355377271234");
    EXPECT_TRUE(id->HasFlag(wxBORDER_NONE));
}

TEST(WindowFinish, FitTextToWidthCutsNamesAtTheEndAndPathsInTheMiddle)
{
    TestMainFrame frame(false);
    wxWindow* window = frame.get();
    const wxString text = "/home/anna/Documents/a long folder name/another long folder name/Quillvault";
    const int width = window->GetTextExtent(text).x / 2;
    const wxString end = FitTextToWidth(text, window, width, ShortenedField::Cut::End);
    const wxString middle = FitTextToWidth(text, window, width, ShortenedField::Cut::Middle);
    EXPECT_TRUE(end.EndsWith(kEllipsis)) << end;
    EXPECT_TRUE(end.StartsWith("/home/anna")) << end;
    EXPECT_TRUE(middle.Contains(kEllipsis)) << middle;
    EXPECT_TRUE(middle.StartsWith("/home")) << middle;
    EXPECT_TRUE(middle.EndsWith("Quillvault")) << middle;
    for (const wxString& fitted : {end, middle})
        EXPECT_LE(window->GetTextExtent(fitted).x, width) << fitted;
    EXPECT_EQ(FitTextToWidth("short", window, width, ShortenedField::Cut::End), "short");
}

TEST(WindowFinish, ChooserShowsEveryEntryAndF1OpensItsHelpPage)
{
    RecordingHelp help;
    GuiUserInteraction interaction(nullptr);
    const wxArrayString choices = wxSplit("Harbourview Bakery & Cafe|Northwind Traders|--NEW--", '|');
    int bottomHit = -2;
    int rows = 0;
    ScopedRealDialogs real([&](wxDialog* dialog) {
        auto* list = FindInside<wxListBox>(dialog);
        ASSERT_NE(list, nullptr);
        WaitUntil([] { return false; }, 1);
        rows = static_cast<int>(list->GetCount());
        // Below the last entry there is room to spare: nothing is cut off.
        bottomHit = list->HitTest(wxPoint(10, list->GetClientSize().y - 3));
        SaveScreenshot(dialog, "company-chooser");
        PressRealKey(list, WXK_F1);
        dialog->EndModal(wxID_CANCEL);
    });
    ModalWatchdog watchdog;
    EXPECT_EQ(interaction.ChooseFromList("Select QuickBooks Company", "Choose a company:", choices), -1);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(bottomHit, wxNOT_FOUND);
    EXPECT_EQ(help.shown, (std::vector<int>{6}));
}

TEST(WindowFinish, DeauthoriseAsksFirstAndNoKeepsTheAccess)
{
    TestMainFrame frame;
    frame->SetConnectionStateForTests(true, false);
    frame->SetCompanyForTests("Harbourview Bakery & Cafe", "9130355377271234");
    wxString asked;
    bool answered = false;
    ScopedRealDialogs real([&](wxDialog* dialog) {
        if (auto* box = wxDynamicCast(dialog, wxMessageDialog)) {
            asked = box->GetMessage();
            return;
        }
        if (!dialog->IsModal() || answered)
            return;
        answered = true;
        WaitUntil([] { return false; }, 1);
        SaveScreenshot(dialog, "deauthorise-question");
        // Return takes the default answer, which keeps the access.
        PressRealKey(dialog->FindWindow(wxID_NO), WXK_RETURN);
    });
    ModalWatchdog watchdog;
    SendCommand(frame.get(), MainFrameIds::Get().deauthorise);
    EXPECT_TRUE(answered);
    EXPECT_EQ(asked, "Cancel Quillvault's access to Harbourview Bakery & Cafe? Backups of it will need a new "
                     "authorisation.");
    EXPECT_TRUE(frame->IsConnected());
}

TEST(WindowFinish, EveryButtonAndOptionHasALetterAndReturnFollowsTheNextStep)
{
    TestMainFrame frame;
    const MainFrameIds& ids = MainFrameIds::Get();
    for (int id : {ids.connect, ids.disconnect, static_cast<int>(wxID_OK), static_cast<int>(wxID_CANCEL),
                   ids.changeFolder, ids.openFolder, ids.backups, ids.radioXML, ids.radioJSON, ids.radioCSV}) {
        wxWindow* control = frame->FindWindow(id);
        ASSERT_NE(control, nullptr) << id;
        EXPECT_TRUE(control->GetLabel().Contains("&")) << control->GetLabel();
    }
    for (size_t m = 0; m < frame->GetMenuBar()->GetMenuCount(); ++m)
        for (wxMenuItem* item : frame->GetMenuBar()->GetMenu(m)->GetMenuItems())
            if (!item->IsSeparator()) {
                EXPECT_TRUE(item->GetItemLabel().Contains("&")) << item->GetItemLabel();
            }

    EXPECT_EQ(frame->GetDefaultItem(), frame->FindWindow(ids.connect));
    frame->SetConnectionStateForTests(true, false);
    EXPECT_EQ(frame->GetDefaultItem(), frame->FindWindow(wxID_OK));

    // Alt+J, pressed for real, chooses JSON files.
    auto* json = wxDynamicCast(frame->FindWindow(ids.radioJSON), wxRadioButton);
    ASSERT_NE(json, nullptr);
    PressRealKey(frame->FindWindow(ids.radioXML), 'J', wxMOD_ALT);
    EXPECT_TRUE(json->GetValue());
}

TEST(WindowFinish, NewPasswordSaysWhyOKDoesNothingWhileTheEntriesDiffer)
{
    NewPassDlg dialog(nullptr, "Please enter a new password:", "New Quillvault Password");
    // The first field has its label, as the second has.
    bool labelled = false;
    for (wxWindow* child : dialog.GetChildren())
        if (auto* text = wxDynamicCast(child, wxStaticText))
            labelled = labelled || text->GetLabel() == "&New password:";
    EXPECT_TRUE(labelled);
    bool stillOpen = false;
    wxString said;
    ScopedRealDialogs real([&](wxDialog* shown) {
        TypeRealText(dialog.GetPasswordCtrl(), "first-Entry1");
        PressRealKey(dialog.GetConfirmationCtrl(), 'x');
        ClickButton(shown, wxID_OK);
        PumpEvents();
        stillOpen = shown->IsModal();
        said = dialog.GetDifferLine()->GetLabel();
        SaveScreenshot(shown, "new-password-differ");
        shown->EndModal(wxID_CANCEL);
    });
    ModalWatchdog watchdog;
    dialog.GetPasswordCtrl()->SetFocus();
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(said, "The two entries differ.");
}

TEST(WindowFinish, AWrongPasswordPromptLooksLikeAWarning)
{
    for (bool retry : {false, true}) {
        SCOPED_TRACE(retry);
        PasswordDlg dialog(nullptr, retry ? "Invalid Password - Please try again" : "Please enter your password:",
                           "Enter Quillvault Password", retry);
        EXPECT_EQ(dialog.FindWindow("warning") != nullptr, retry);
        if (retry) {
            dialog.Show();
            PumpEvents();
            SaveScreenshot(&dialog, "password-invalid");
            dialog.Hide();
        }
    }
}

TEST(WindowFinish, MessageBoxesAreAsWideAsTheirTitleWithEvenMargins)
{
    int width = 0, titleWidth = 0, leftGap = 0, rightGap = 0;
    bool ending = false;
    ScopedRealDialogs real([&](wxDialog* dialog) {
        // The generic box passes the hooks twice on its way to the screen.
        if (!dialog->IsModal() || ending)
            return;
        ending = true;
        WaitUntil([] { return false; }, 1);
        width = dialog->GetSize().x;
        titleWidth = dialog->GetTextExtent(dialog->GetTitle()).x;
        for (wxWindow* child : dialog->GetChildren())
            if (auto* text = wxDynamicCast(child, wxStaticText); text && text->GetLabel().Contains("updates")) {
                leftGap = text->GetPosition().x;
                rightGap = dialog->GetClientSize().x - text->GetRect().GetRight();
            }
        SaveScreenshot(dialog, "no-updates");
        dialog->EndModal(wxID_OK);
    });
    ModalWatchdog watchdog;
    ProgramMessageBox box(nullptr, "No updates found.", "Quillvault Information", wxOK | wxICON_INFORMATION);
    box.ShowModal();
    EXPECT_GT(width, titleWidth + 60);
    EXPECT_GT(leftGap, 0);
    EXPECT_GE(rightGap, leftGap / 2) << "left " << leftGap << ", right " << rightGap;
}

TEST(WindowFinish, PathsInABoxKeepALineOfTheirOwn)
{
    const wxString text = "Downloaded 35 of 35 backup files.\n\nSaved in:\n/home/anna/my backups/quarter one of the "
                          "year/and a folder with many words in it";
    const wxString fitted = FitForBox(text, 30);
    // The path is broken, where at all, after a separator, never at a blank.
    const wxArrayString lines = wxSplit(fitted, '\n', '\0');
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Downloaded 35 of 35 backup files.");
    EXPECT_EQ(lines[2], "Saved in:");
    EXPECT_TRUE(lines[3].StartsWith("/home/anna/my backups/")) << fitted;
    wxString path;
    for (size_t i = 3; i < lines.size(); ++i)
        path += lines[i];
    EXPECT_EQ(path, text.AfterLast('\n'));
}

TEST(WindowFinish, FolderNotFoundComesOverTheWindowAndNamesTheFolder)
{
    TempDir scratch;
    const wxString gone = scratch.File("gone away");
    StoreLastPath(gone);
    wxRect frameRect, boxRect;
    wxString text;
    std::unique_ptr<TestMainFrame> frame;
    ScopedRealDialogs real([&](wxDialog* dialog) {
        if (auto* box = wxDynamicCast(dialog, wxMessageDialog)) {
            text = box->GetMessage();
            return;
        }
        if (!dialog->IsModal())
            return;
        WaitUntil([] { return false; }, 1);
        boxRect = dialog->GetScreenRect();
        if (dialog->GetParent())
            frameRect = dialog->GetParent()->GetScreenRect();
        SaveScreenshot(dialog, "folder-not-found");
        PressRealKey(dialog->FindWindow(wxID_OK), WXK_RETURN);
    });
    ModalWatchdog watchdog;
    frame = std::make_unique<TestMainFrame>();
    WaitUntil([&] { return !text.empty() && !boxRect.IsEmpty(); }, 5);
    if (text.empty())
        GTEST_SKIP() << "the desktop showed the notice itself";
    EXPECT_TRUE(text.Contains("Not found:\n" + gone + "\n")) << text;
    ASSERT_FALSE(frameRect.IsEmpty());
    EXPECT_TRUE(frameRect.Contains(wxPoint(boxRect.x + boxRect.width / 2, boxRect.y + boxRect.height / 2)))
        << "box at " << boxRect.x << "," << boxRect.y << ", window at " << frameRect.x << "," << frameRect.y;
}

TEST(WindowFinish, MainWindowOpensInTheMiddleOfTheScreen)
{
    TestMainFrame frame;
    PumpEvents();
    const wxRect screen = wxDisplay(frame.get()).GetClientArea();
    const wxRect window = frame->GetScreenRect();
    const wxPoint centre(window.x + window.width / 2, window.y + window.height / 2);
    EXPECT_NEAR(centre.x, screen.x + screen.width / 2, 40);
    EXPECT_NEAR(centre.y, screen.y + screen.height / 2, 60);
}

TEST(WindowFinish, HelpOpensWithEveryTopicInSightAndNumberedOneWay)
{
    ASSERT_TRUE(wxGetApp().helpController->DisplayContents());
    PumpEvents();
    auto* help = dynamic_cast<wxHtmlHelpController*>(wxGetApp().helpController);
    ASSERT_NE(help, nullptr);
    wxFrame* frame = help->GetFrame();
    ASSERT_NE(frame, nullptr);
    auto* tree = FindInside<wxTreeCtrl>(frame);
    auto* splitter = FindInside<wxSplitterWindow>(frame);
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(splitter, nullptr);
    int widest = 0;
    size_t topics = 0;
    std::function<void(const wxTreeItemId&, int)> walk = [&](const wxTreeItemId& item, int depth) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie)) {
            ++topics;
            const wxString name = tree->GetItemText(child);
            // No topic carries a number of its own: the contents page has none.
            EXPECT_FALSE(name.length() > 2 && wxIsdigit(name[0]) && name[1] == '.') << name;
            if (tree->ItemHasChildren(child)) {
                EXPECT_TRUE(tree->IsExpanded(child)) << name;
            }
            widest = std::max(widest, static_cast<int>(tree->GetIndent()) * (depth + 1) + tree->GetTextExtent(name).x);
            walk(child, depth + 1);
        }
    };
    walk(tree->GetRootItem(), 0);
    EXPECT_GE(topics, 10u);
    EXPECT_GE(splitter->GetSashPosition(), widest);
    SaveScreenshot(frame, "help-window");
    help->Quit();
    PumpEvents();
}

TEST(WindowFinish, HelpPagesTakeTheColoursOfADarkTheme)
{
    const wxString page =
        "<body bgcolor=\"#ffffff\" text=\"#1a2a3a\" link=\"#1f5f8b\"><font color=\"#1f4e79\">x</font>";
    EXPECT_EQ(HelpPageColours::Recolour(page, false), page);
    const wxString dark = HelpPageColours::Recolour(page, true);
    EXPECT_FALSE(dark.Contains("#ffffff")) << dark;
    EXPECT_FALSE(dark.Contains("#1a2a3a")) << dark;
    EXPECT_FALSE(dark.Contains("#1f4e79")) << dark;
    EXPECT_TRUE(dark.Contains("text=\"#e6edf3\"")) << dark;
}

TEST(WindowFinish, ArtworkComesTwiceAsLargeForDoubleScale)
{
    for (const wxBitmapBundle& bundle : {ProgramIconBitmaps(), MakerLogos()}) {
        const wxSize base = bundle.GetDefaultSize();
        const wxBitmap large = bundle.GetBitmap(base * 2);
        ASSERT_TRUE(large.IsOk());
        EXPECT_EQ(large.GetSize(), base * 2);
    }
    EXPECT_EQ(AboutBackground(2.0).GetWidth(), 2 * AboutBackground().GetWidth());
}
