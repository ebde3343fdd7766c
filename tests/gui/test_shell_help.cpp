// Help from the main window: F1 (context help), Ctrl+F1 and the Help menu,
// and the help book's numbered sections.
#include <algorithm>

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>

#include "app/HelpBook.h"
#include "app/MainApp.h"
#include "app/Platform.h"
#include "gui/GuiTestSupport.h"
#include "support/TempDir.h"
#include "ui/MainFrame.h"

namespace {

// Hands a made-up char hook event straight to the window's handlers, so the handler has run by the
// time this returns and no native key or menu accelerator is involved. Of the modifiers, only
// Control is carried over to the event.
void PressKey(wxWindow* window, int keyCode, int modifiers = wxMOD_NONE)
{
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = keyCode;
    key.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
    key.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(key);
}

// The extra long tells the frame who asked: with 0 the frame's own help topic decides, with the
// authCodeHelp id the code dialog's section is shown.
void ContextHelp(wxWindow* window, long extra)
{
    wxCommandEvent help(wxEVT_MENU, wxID_CONTEXT_HELP);
    help.SetExtraLong(extra);
    window->GetEventHandler()->ProcessEvent(help);
}

} // namespace

TEST(ShellHelp, F1ShowsTheSectionOfThePromptThatIsOpen)
{
    TestMainFrame frame;
    const struct {
        int topic;
        int shown;
    } table[] = {{0, 0}, {3, 3}, {4, 4}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.topic);
        // A new recorder for each row, so that the exact comparison sees the sections of this key
        // press alone.
        RecordingHelp help;
        frame->SetHelpTopic(row.topic);
        PressKey(frame.get(), WXK_F1);
        PumpEvents();
        EXPECT_EQ(help.shown, std::vector<int>{row.shown});
    }
    frame->SetHelpTopic(0);
}

// The code dialog's id outranks a valid topic: topic 3 with that id shows section 5, not 3. It
// does not rescue a bad one: topic 6 with the same id shows nothing and logs the error. Topics 1
// and 5 with no id show their own sections.
TEST(ShellHelp, ContextHelpFromTheCodeDialogShowsSectionFiveAndBadTopicsAreReported)
{
    TestMainFrame frame;
    const long codeDialog = MainFrameIds::Get().authCodeHelp;
    const struct {
        int topic;
        long extra;
        std::vector<int> shown;
        const char* error;
    } table[] = {
        {0, codeDialog, {5}, nullptr},
        {3, codeDialog, {5}, nullptr},
        {1, 0, {1}, nullptr},
        {5, 0, {5}, nullptr},
        {6, codeDialog, {}, "Unknown Help Topic 6."},
        {-1, 0, {}, "Unknown Help Topic -1."},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.topic);
        RecordingHelp help;
        LogCapture log;
        frame->SetHelpTopic(row.topic);
        ContextHelp(frame.get(), row.extra);
        EXPECT_EQ(help.shown, row.shown);
        if (row.error) {
            EXPECT_EQ(log.Errors(), std::vector<wxString>{row.error});
        } else {
            EXPECT_TRUE(log.Errors().empty()) << log.Dump();
        }
    }
    frame->SetHelpTopic(0);
}

TEST(ShellHelp, CtrlF1AndTheHelpMenuShowTheContentsAndTheLicence)
{
    TestMainFrame frame;
    RecordingHelp help;
    frame->SetHelpTopic(3);

    // A real key press: GTK fires no menu accelerator for a key that the
    // window's char hook has seen, so the key must work without it, once.
    PressRealKey(frame.get(), WXK_F1, wxMOD_CONTROL);
    // A real key comes back through the window system at a time of its own, hence the wait. The
    // pumping after it gives a second, unwanted showing the chance to arrive before the list is
    // compared with exactly one entry. Topic 3 is set, so a 0 proves that Ctrl+F1 ignores the
    // topic.
    EXPECT_TRUE(WaitUntil([&help] { return !help.shown.empty(); }, 5));
    PumpEvents();
    EXPECT_EQ(help.shown, std::vector<int>{0});

    help.shown.clear();
    SendCommand(frame.get(), wxID_HELP);
    SendCommand(frame.get(), MainFrameIds::Get().licence);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(help.shown, (std::vector<int>{0, 1}));
    frame->SetHelpTopic(0);
}

TEST(ShellHelp, RealF1ShowsTheTopicOfThePromptThatIsOpen)
{
    TestMainFrame frame;
    RecordingHelp help;
    // A topic other than 0, so that the contents page cannot pass for the prompt's section.
    frame->SetHelpTopic(4);
    PressRealKey(frame.get(), WXK_F1);
    EXPECT_TRUE(WaitUntil([&help] { return !help.shown.empty(); }, 5));
    PumpEvents();
    EXPECT_EQ(help.shown, std::vector<int>{4});
    frame->SetHelpTopic(0);
}

TEST(ShellHelp, F1InAHiddenWindowDoesNothing)
{
    TestMainFrame frame(false);
    RecordingHelp help;
    PressKey(frame.get(), WXK_F1);
    // Help that was merely put off until the next events would show up here, before the list is
    // checked for being empty.
    PumpEvents();
    EXPECT_TRUE(help.shown.empty());
}

TEST(ShellHelp, BookOpensTheNumberedSections)
{
    MainApp& app = wxGetApp();
    HelpBook book;
    ASSERT_TRUE(book.Initialize(HelpBookBase(app.programFolder, app.appName))) << "help book not built";
    const struct {
        int section;
        const char* page;
    } table[] = {{0, "index.html"},
                 {1, "licence.html"},
                 {3, "password.html"},
                 {4, "new-password.html"},
                 {5, "authorisation-code.html"}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.page);
        // Section 0 stands for the contents, which have a call of their own; the other rows go by
        // number. The same book and window serve all rows, so each row also checks the move away
        // from the page before.
        ASSERT_TRUE(row.section == 0 ? book.DisplayContents() : book.DisplaySection(row.section));
        PumpEvents();
        ASSERT_NE(book.GetHelpWindow(), nullptr);
        // The opened page may carry the book's location in front of the file name, so only its end
        // is compared.
        const wxString opened = book.GetHelpWindow()->GetHtmlWindow()->GetOpenedPage();
        EXPECT_TRUE(opened.EndsWith(row.page)) << opened.utf8_str().data();
    }
    ASSERT_NE(book.GetFrame(), nullptr);
    SaveScreenshot(book.GetFrame(), "help-window");
    book.Quit();
    PumpEvents();
}

TEST(ShellHelp, HelpWindowIsReadableCentredOnTheMainWindowAndCarriesTheIcon)
{
    TestMainFrame frame;
    frame->Move(100, 80);
    PumpEvents();
    wxWindow* previousTop = wxTheApp->GetTopWindow();
    // Neither Initialize nor DisplayContents is given a window, so the test frame is made the
    // application's top window for the help window to be centred on. The previous one is put back
    // at the end for the tests that follow.
    wxTheApp->SetTopWindow(frame.get());
    MainApp& app = wxGetApp();
    HelpBook book;
    ASSERT_TRUE(book.Initialize(HelpBookBase(app.programFolder, app.appName))) << "help book not built";
    ASSERT_TRUE(book.DisplayContents());
    PumpEvents();
    wxFrame* help = book.GetFrame();
    ASSERT_NE(help, nullptr);

    const wxRect screen = wxDisplay(0u).GetClientArea();
    const wxRect rect = help->GetRect();
    EXPECT_GE(rect.width, 700);
    EXPECT_GE(rect.height, 500);
    EXPECT_TRUE(screen.Contains(rect)) << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
    const wxPoint helpCentre = rect.GetPosition() + rect.GetSize() / 2;
    const wxRect main = frame->GetRect();
    const wxPoint mainCentre = main.GetPosition() + main.GetSize() / 2;
    // Centred on the main window, as far as the screen allows.
    EXPECT_NEAR(helpCentre.x, std::clamp(mainCentre.x, screen.x + rect.width / 2, screen.GetRight() - rect.width / 2),
                30);
    // A help window 600 high on a screen from 0 to 999 can have its centre only between 300 and
    // 699. A main window centred at 250 therefore gives an expected centre of 300. The bounds are
    // in order only while the help window fits the screen, as checked above.
    EXPECT_NEAR(helpCentre.y,
                std::clamp(mainCentre.y, screen.y + rect.height / 2, screen.GetBottom() - rect.height / 2), 30);
    EXPECT_GT(help->GetIcons().GetIconCount(), 0u);

    wxTheApp->SetTopWindow(previousTop);
    book.Quit();
    PumpEvents();
}

TEST(ShellHelp, MissingBookIsReportedWhenHelpIsAskedFor)
{
    TempDir empty;
    HelpBook book;
    // Done before the log capture starts, so the single error counted below comes from
    // DisplayContents, when the user asks for help.
    EXPECT_FALSE(book.Initialize(empty.File("Quillvault")));
    LogCapture log;
    EXPECT_FALSE(book.DisplayContents());
    ASSERT_EQ(log.Errors().size(), 1u) << log.Dump();
    EXPECT_TRUE(log.Errors()[0].Contains("Quillvault.htb")) << log.Dump();
    EXPECT_EQ(book.GetFrame(), nullptr);
}

TEST(ShellHelp, BookIsFoundBesideTheProgramInTheBuildTreeAndInstalled)
{
    TempDir root;
    const wxString bin = root.File("bin");
    ASSERT_TRUE(wxFileName::Mkdir(bin));
    // Nowhere: the place beside the program, where the help viewer then reports it missing.
    EXPECT_EQ(HelpBookBase(bin, "Quillvault"), bin + "/Quillvault");

    const struct {
        const char* folder;
        const char* file;
    } places[] = {{"share/quillvault", "Quillvault.htb"}, {"help", "Quillvault.htb"}, {"bin", "Quillvault.zip"}};
    // Each place found wins over the ones before it in this table.
    for (const auto& place : places) {
        SCOPED_TRACE(place.folder);
        const wxString folder = root.File(place.folder);
        // The full flag creates the missing parent "share" as well, and lets the call succeed for
        // "bin", which already exists.
        ASSERT_TRUE(wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        // Two bytes are no readable book, but they are enough here: the search goes by the file's
        // presence and does not open it. The result has no extension, so .htb and .zip give the
        // same form of path.
        ASSERT_TRUE(WriteFileBytes(folder + "/" + place.file, "PK"));
        EXPECT_EQ(HelpBookBase(bin, "Quillvault"), folder + "/Quillvault");
    }
}
