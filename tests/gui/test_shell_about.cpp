// The About box from the Help menu, the start-up splash, and start-up order.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>

#include "app/MainApp.h"
#include "gui/GuiTestSupport.h"
#include "ui/AboutDialog.h"
#include "ui/MainFrame.h"

// The menu command blocks while the box is modal, so the lambda runs inside SendCommand and copies
// what it sees into locals; the checks read those once the box has closed. A failed ASSERT_NE
// leaves only the lambda, not the test.
TEST(ShellAbout, FromTheMenuItStaysUntilOKOverTheWindow)
{
    TestMainFrame frame;
    // Away from the middle of the screen, where a box would land by itself.
    frame->Move(10, 10);
    PumpEvents();
    bool okShown = false;
    bool stillOpen = false;
    wxString title;
    wxPoint centre;
    ScopedRealDialogs real([&](wxDialog* dialog) {
        auto* about = dynamic_cast<AboutDialog*>(dialog);
        ASSERT_NE(about, nullptr);
        title = about->GetTitle();
        okShown = about->GetOKButton()->IsShown();
        const wxRect rect = about->GetScreenRect();
        centre = wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
        // Longer than the splash lasts: the box must still be open.
        SaveScreenshot(about, "about-box");
        // Fifteen rounds with a 100 ms sleep give at least 1.5 seconds. Events are pumped in each
        // round because a close timer could not fire during a bare sleep.
        for (int i = 0; i < 15; ++i) {
            PumpEvents(1);
            wxMilliSleep(100);
        }
        // Read before the click, which ends the modal state.
        stillOpen = about->IsModal();
        ClickButton(about, wxID_OK);
    });
    ModalWatchdog watchdog;

    SendCommand(frame.get(), wxID_ABOUT);

    EXPECT_EQ(real.Shown(), 1);
    EXPECT_EQ(title, "About Quillvault...");
    EXPECT_TRUE(okShown);
    EXPECT_TRUE(stillOpen);
    // Over the window it was asked from, as its size is once shown.
    const wxRect window = frame->GetScreenRect();
    // A window at x 10 and 801 wide has its centre at 10 + 400 = 410; the 2 pixels allow for
    // halves rounded down like this one.
    EXPECT_NEAR(centre.x, window.x + window.width / 2, 2);
    EXPECT_NEAR(centre.y, window.y + window.height / 2, 2);
}

TEST(ShellAbout, SplashHidesOKIsCentredAndClosesItself)
{
    // Starts as the opposite of what is expected, so a splash that never reaches the lambda fails
    // the check.
    bool okShown = true;
    wxPoint centre, screenCentre;
    int splashHeight = 0;
    // The lambda only measures and presses nothing, so the wxID_OK expected below has to come from
    // the splash itself.
    ScopedRealDialogs real([&](wxDialog* dialog) {
        auto* about = dynamic_cast<AboutDialog*>(dialog);
        ASSERT_NE(about, nullptr);
        okShown = about->GetOKButton()->IsShown();
        splashHeight = about->GetSize().y;
        const wxRect rect = about->GetScreenRect();
        centre = wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
        const wxRect screen = wxDisplay(about).GetClientArea();
        screenCentre = wxPoint(screen.x + screen.width / 2, screen.y + screen.height / 2);
    });
    ModalWatchdog watchdog;
    MainApp& app = wxGetApp();
    AboutDialog splash(nullptr, app.appName, app.aboutText, app.noticeText, wxEmptyString);
    splash.autoClose = true;

    EXPECT_EQ(splash.ShowModal(), wxID_OK);

    EXPECT_EQ(real.Shown(), 1);
    EXPECT_FALSE(okShown);
    EXPECT_NEAR(centre.x, screenCentre.x, 2);
    EXPECT_NEAR(centre.y, screenCentre.y, 2);

    // No empty band where the button would be: the box is shorter by the
    // button's height and borders.
    AboutDialog menuBox(nullptr, app.appName, app.aboutText, app.noticeText, wxEmptyString);
    // This box is never shown, so its button and size are as the constructor left them. With a
    // button 34 high and a menu box 334 high, the splash may be at most 300.
    const int button = menuBox.GetOKButton()->GetSize().y;
    EXPECT_LE(splashHeight, menuBox.GetSize().y - button) << "splash " << splashHeight;
}

TEST(ShellAbout, BuildLineNamesThisPlatformAndTheSuffix)
{
    MainApp& app = wxGetApp();
    AboutDialog plain(nullptr, app.appName, app.aboutText, app.noticeText, wxEmptyString);
    AboutDialog suffixed(nullptr, app.appName, app.aboutText, app.noticeText, "-beta");
#if defined(__linux__) && defined(__x86_64__)
    EXPECT_EQ(plain.GetBuildText(), "  Build: Linux-unicode-x64");
#endif
    EXPECT_TRUE(plain.GetBuildText().StartsWith("  Build: "));
    EXPECT_EQ(suffixed.GetBuildText(), plain.GetBuildText() + "-beta");
}

TEST(ShellAbout, StartUpShowsTheSplashBeforeTheMainWindow)
{
    MainApp& app = wxGetApp();
    bool mainShownDuringSplash = true;
    ScopedRealDialogs real([&](wxDialog* dialog) {
        EXPECT_NE(dynamic_cast<AboutDialog*>(dialog), nullptr);
        // A main window not yet created counts the same as one created but still hidden.
        mainShownDuringSplash = app.mainFrame && app.mainFrame->IsShown();
    });
    ModalWatchdog watchdog;

    ASSERT_TRUE(app.OnInit());

    EXPECT_EQ(real.Shown(), 1);
    EXPECT_FALSE(mainShownDuringSplash);
    ASSERT_NE(app.mainFrame, nullptr);
    EXPECT_TRUE(app.mainFrame->IsShown());
    app.mainFrame->Destroy();
    // Destroy only queues a top-level window for deletion; pumping events carries it out, and
    // app.mainFrame has to read as null afterwards.
    PumpEvents();
    EXPECT_EQ(app.mainFrame, nullptr);
}
