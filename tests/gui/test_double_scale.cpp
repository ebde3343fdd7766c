// The artwork on a screen at double scale (GDK_SCALE=2): the icon, the maker's
// logo and the background of the About box and the start-up splash are drawn
// from their twice-as-large pictures, not scaled up from the small ones.
// At single scale there is nothing to see, and the tests say so.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/statbmp.h>

#include "app/MainApp.h"
#include "gui/GuiTestSupport.h"
#include "ui/AboutDialog.h"
#include "ui/MainFrame.h"

namespace {

bool AtDoubleScale(wxWindow* window)
{
    return window->GetContentScaleFactor() >= 2.0;
}

// The pixel sizes of the pictures the box's bitmap controls show.
std::vector<wxSize> ShownPixels(wxWindow* box)
{
    std::vector<wxSize> sizes;
    std::function<void(wxWindow*)> walk = [&](wxWindow* window) {
        for (wxWindow* child : window->GetChildren()) {
            if (auto* picture = wxDynamicCast(child, wxStaticBitmap)) {
                const wxBitmap shown = picture->GetBitmap();
                // Its pixels, whatever size the toolkit reports it at.
                sizes.push_back(wxSize(shown.GetLogicalWidth() * shown.GetScaleFactor(),
                                       shown.GetLogicalHeight() * shown.GetScaleFactor()));
            }
            walk(child);
        }
    };
    walk(box);
    return sizes;
}

} // namespace

TEST(DoubleScale, AboutBoxAndSplashShowTheTwiceAsLargeArtwork)
{
    MainApp& app = wxGetApp();
    for (bool splash : {false, true}) {
        SCOPED_TRACE(splash ? "splash" : "About box");
        AboutDialog about(nullptr, app.appName, app.aboutText, app.noticeText, wxEmptyString);
        if (!AtDoubleScale(&about))
            GTEST_SKIP() << "the screen is at single scale: run with GDK_SCALE=2";
        about.autoClose = splash;
        std::vector<wxSize> pictures;
        ScopedRealDialogs real([&](wxDialog* dialog) {
            pictures = ShownPixels(dialog);
            SaveScreenshot(dialog, splash ? "double-scale-splash" : "double-scale-about");
            if (!splash)
                ClickButton(dialog, wxID_OK);
        });
        ModalWatchdog watchdog;
        about.ShowModal();
        // The 32 x 32 icon and the 60 x 62 logo, each from its drawing at twice the size.
        EXPECT_EQ(pictures, (std::vector<wxSize>{wxSize(64, 64), wxSize(120, 124)}));
        EXPECT_EQ(about.GetBackground().GetWidth(), 66);
    }
}

TEST(DoubleScale, MainWindowKeepsItsLayout)
{
    TestMainFrame frame;
    if (!AtDoubleScale(frame.get()))
        GTEST_SKIP() << "the screen is at single scale: run with GDK_SCALE=2";
    frame->SetConnectionStateForTests(true, false);
    frame->SetCompanyForTests("Harbourview Bakery & Cafe", "9130355377271234");
    PumpEvents();
    SaveScreenshot(frame.get(), "double-scale-main");
    // Twice the pixels, the same layout: the window fits the screen, and no
    // button is squeezed below its own height to make it fit.
    const wxRect screen = wxDisplay(frame.get()).GetClientArea();
    EXPECT_TRUE(screen.Contains(frame->GetScreenRect()));
    std::function<void(wxWindow*)> walk = [&](wxWindow* window) {
        for (wxWindow* child : window->GetChildren()) {
            if (auto* button = wxDynamicCast(child, wxButton)) {
                EXPECT_GE(button->GetSize().y, button->GetBestSize().y) << button->GetLabel();
            }
            walk(child);
        }
    };
    walk(frame.get());
}
