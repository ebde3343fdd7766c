// Connect waits for the service on the window's thread: the window keeps
// painting, a box offers Cancel after a moment, and a real click on it ends a
// request the service never answers.
#include <chrono>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/uiaction.h>

#include "BuildSettings.h"
#include "gui/GuiTestSupport.h"
#include "support/LogCapture.h"
#include "support/Sandbox.h"
#include "support/SandboxClient.h"
#include "support/ScriptedInteraction.h"
#include "ui/MainFrame.h"
#include "ui/TransferWait.h"

TEST(TransferWait, StalledConnectShowsABoxWhoseCancelEndsItAndTheWindowKeepsPainting)
{
    Sandbox sandbox({"--profile", "tiny"});
    ASSERT_TRUE(sandbox.Started());
    TestMainFrame frame;
    MainFrame* window = frame.get();
    window->Show();
    // Away from the middle of the screen, where a box would land by itself.
    window->Move(10, 10);
    PumpEvents();

    QBLockFile& lockFile = window->GetLockFile();
    QBOnline& client = window->GetClient();
    ScriptedInteraction user;
    OpenTestCredentialFile(lockFile, user);
    ScriptSandboxConsent(sandbox, user, client);
    const wxString key = DecodeConsumerSetting(QV_CONSUMER_KEY_B64);
    const wxString secret = DecodeConsumerSetting(QV_CONSUMER_SECRET_B64);
    {
        // Quick answers: the box never appears.
        int rounds = 0;
        TransferWait::SetWhileShown([&rounds](wxDialog*) { ++rounds; });
        ASSERT_TRUE(client.Connect(&lockFile, key, secret));
        EXPECT_EQ(rounds, 0);
    }
    client.Disconnect();

    // The stored authorisation's company-info request is never answered.
    sandbox.Control("/_control/inject?kind=stall&count=1");
    int paints = 0;
    window->Bind(wxEVT_PAINT, [&paints](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    int rounds = 0;
    bool windowDisabled = false;
    wxString boxText;
    wxPoint boxCentre;
    bool boxOfTheWindow = false;
    TransferWait::SetWhileShown([&](wxDialog* box) {
        ++rounds;
        if (rounds == 5) {
            windowDisabled = !window->IsEnabled();
            window->Refresh();
            const wxRect rect = box->GetScreenRect();
            boxCentre = wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
            boxOfTheWindow = box->GetParent() == window;
        }
        if (rounds == 25) {
            // A real click in the middle of the box's Cancel.
            wxWindow* cancel = box->FindWindow(wxID_CANCEL);
            ASSERT_NE(cancel, nullptr);
            boxText = box->GetChildren().GetFirst()->GetData()->GetLabel();
            const wxRect rect = cancel->GetScreenRect();
            wxUIActionSimulator simulator;
            simulator.MouseMove(rect.GetLeft() + rect.GetWidth() / 2, rect.GetTop() + rect.GetHeight() / 2);
            simulator.MouseClick();
        }
    });
    user.choices.push_back(0); // the company stored above
    LogCapture log;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.Connect(&lockFile, key, secret));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    TransferWait::SetWhileShown(nullptr);
    sandbox.Control("/_control/inject?kind=clear");

    EXPECT_GE(rounds, 25);
    EXPECT_TRUE(windowDisabled) << "other commands could start during the wait";
    EXPECT_GT(paints, 0) << "the window did not repaint while it waited";
    EXPECT_EQ(boxText, "Waiting for QuickBooks Online...");
    // Over the window that waits, not somewhere else on the screen.
    EXPECT_TRUE(boxOfTheWindow);
    const wxRect windowRect = window->GetScreenRect();
    EXPECT_NEAR(boxCentre.x, windowRect.x + windowRect.width / 2, 2);
    EXPECT_NEAR(boxCentre.y, windowRect.y + windowRect.height / 2, 2);
    EXPECT_LT(seconds, 20) << "the stall limit ended it, not Cancel";
    EXPECT_TRUE(window->IsEnabled());
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(log.Contains(wxLOG_Status, "Cancelled")) << log.Dump();
}
