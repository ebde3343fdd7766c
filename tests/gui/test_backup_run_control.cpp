// A backup run as the window drives it against the local sandbox: Cancel in
// the progress dialog, a run the worker refuses, the run's errors shown
// before its result, a profile that another run holds, and the remaining
// time of a run that stalls near its end; the record types option.
#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>

#include "BuildSettings.h"
#include "Common/ProfileLock.h"
#include "QBCommon/Endpoints.h"
#include "app/MyLogGui.h"
#include "gui/DialogDriver.h"
#include "gui/GuiTestSupport.h"
#include "gui/SandboxConnect.h"
#include "support/Sandbox.h"
#include "support/ScriptedInteraction.h"
#include "support/TempDir.h"
#include "ui/MainFrame.h"
#include "ui/RemainingTime.h"

namespace {

// The progress box's remaining time: the text after its caption.
wxStaticText* RemainingTimeText(wxProgressDialog* progress)
{
    bool next = false;
    for (wxWindow* child : progress->GetChildren())
        if (auto* text = wxDynamicCast(child, wxStaticText)) {
            if (next)
                return text;
            next = text->GetLabel() == _("Remaining time:");
        }
    return nullptr;
}

class BackupRunControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.Started());
        // The runs write into a folder of their own, not the profile's default
        // folder, whose absence later tests rely on.
        StoreLastPath(output.Path());
        frame = std::make_unique<TestMainFrame>();
        previousLog = wxLog::SetActiveTarget(new MyLogGui);
    }

    void TearDown() override
    {
        if (frame->get() && (*frame)->GetProgressDialog()) {
            ClickButton((*frame)->GetProgressDialog(), wxID_CANCEL);
            WaitUntil([this] { return (*frame)->GetProgressDialog() == nullptr; }, 60);
        }
        wxLog::FlushActive();
        frame.reset();
        delete wxLog::SetActiveTarget(previousLog);
    }

    // Authorises the window's client with the sandbox as a user would.
    bool Connect() { return ConnectToSandbox(frame->get(), sandbox, user); }

    int DataRequests() const
    {
        const std::string log = sandbox.Control("/_control/requests");
        int count = 0;
        for (size_t at = log.find("\"path\": \"/v3/"); at != std::string::npos;
             at = log.find("\"path\": \"/v3/", at + 1))
            ++count;
        return count;
    }

    // BACKUP NOW (by default its command, else `press`, which should press
    // it), then the event loop until the run has ended and every expected box
    // has come.
    void RunBackup(const std::function<void(wxProgressDialog*)>& whileRunning = {},
                   const std::function<void()>& press = {})
    {
        MainFrame* window = frame->get();
        if (press) {
            press();
            WaitUntil([window] { return window->GetProgressDialog() != nullptr; }, 5);
        } else {
            SendCommand(window, wxID_OK, wxEVT_BUTTON);
        }
        wxProgressDialog* progress = window->GetProgressDialog();
        ASSERT_NE(progress, nullptr);
        // Only the window's close box still answers, to ask before it stops the run.
        EXPECT_FALSE(window->FindWindow(wxID_OK)->IsEnabled()) << "the progress dialog leaves the window usable";
        if (whileRunning)
            whileRunning(progress);
        ASSERT_TRUE(WaitUntil([window] { return window->GetProgressDialog() == nullptr; }, 120));
        EXPECT_TRUE(WaitUntil([this] { return dialogs.Done(); }, 30))
            << "still expected: " << dialogs.Remaining().utf8_str().data();
        PumpEvents();
    }

    ScriptedInteraction user;
    Sandbox sandbox{{"--profile", "tiny"}};
    TempDir output;
    std::unique_ptr<TestMainFrame> frame;
    DialogDriver dialogs;
    wxLog* previousLog = nullptr;
};

} // namespace

TEST_F(BackupRunControl, CancelStopsTheRequestsShowsTheResultOnceAndFreesTheWindow)
{
    ASSERT_TRUE(Connect());
    // Every request takes a while, so that Cancel comes in the middle.
    sandbox.Control("/_control/inject?kind=slow&ms=300&seconds=120");
    const wxString folder = (*frame)->GetOutputFolder();
    dialogs.MessageBoxWhere(
        "Quillvault Information",
        [folder](const wxString& text) {
            return text.StartsWith("The backup was cancelled; the files saved so far are kept.\nDownloaded ") &&
                   text.Contains(" backup files.") && text.EndsWith("Saved in:\n" + folder);
        },
        "the result of a cancelled run", wxID_CANCEL);

    wxString afterCancel;
    RunBackup([&afterCancel](wxProgressDialog* progress) {
        WaitUntil([] { return false; }, 1);
        ClickButton(progress, wxID_CANCEL);
        afterCancel = progress->GetMessage();
    });
    // Until the run has stopped, the box no longer asks for the Cancel it has disabled.
    EXPECT_TRUE(afterCancel.StartsWith("Cancelling, please wait...\n")) << afterCancel;

    ASSERT_EQ(dialogs.History().size(), 1u);
    EXPECT_FALSE(dialogs.History()[0].message.StartsWith("Downloaded 32 of")) << dialogs.History()[0].message;
    const int requests = DataRequests();
    EXPECT_LT(requests, 32);
    // Nothing more is asked of the service, and no second box comes.
    WaitUntil([] { return false; }, 2);
    EXPECT_EQ(DataRequests(), requests);
    EXPECT_EQ(dialogs.History().size(), 1u);
    EXPECT_TRUE((*frame)->IsEnabled());
    (*frame)->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE((*frame)->FindWindow(wxID_OK)->IsEnabled());
}

TEST_F(BackupRunControl, ClosingDuringARunAsksFirstAndYesStopsItAndQuits)
{
    ASSERT_TRUE(Connect());
    sandbox.Control("/_control/inject?kind=slow&ms=300&seconds=120");
    const wxString question = "A backup is running. Stop it and quit?";
    // The window's close box, then the progress box's: No to both, the run goes on.
    dialogs.MessageBox("Quillvault", question, wxID_NO);
    dialogs.MessageBox("Quillvault", question, wxID_NO);
    // Then the progress box's close box again: Yes stops the run and ends the program.
    dialogs.MessageBox("Quillvault", question, wxID_YES);

    MainFrame* window = frame->get();
    bool runningAfterNo = false;
    RunBackup([&](wxProgressDialog* progress) {
        WaitUntil([] { return false; }, 1);
        window->Close();
        progress->Close();
        PumpEvents();
        runningAfterNo = window->GetProgressDialog() == progress && !window->IsCancelled();
        progress->Close();
    });
    EXPECT_TRUE(runningAfterNo);
    EXPECT_LT(DataRequests(), 32);
    // No result box: the program ends instead.
    EXPECT_TRUE(WaitUntil([window] { return !wxTopLevelWindows.Find(window); }, 10));
    if (!wxTopLevelWindows.Find(window))
        frame->Release();
}

TEST_F(BackupRunControl, AfterARunTheKeyboardIsOnBackupNowAgain)
{
    ASSERT_TRUE(Connect());
    const auto expectResult = [this] {
        dialogs.MessageBoxWhere(
            "Quillvault Information",
            [](const wxString& text) {
                return text.StartsWith("The backup was cancelled; the files saved so far are kept.\nDownloaded ");
            },
            "a run's result", wxID_CANCEL);
    };
    const auto cancel = [](wxProgressDialog* progress) { ClickButton(progress, wxID_CANCEL); };
    MainFrame* window = frame->get();
    window->UpdateWindowUI(wxUPDATE_UI_RECURSE);

    // Space on BACKUP NOW, as a keyboard user starts a run.
    expectResult();
    RunBackup(cancel, [window] { PressRealKey(window->FindWindow(wxID_OK), WXK_SPACE); });
    // Space again, typed into the window without choosing a control first:
    // the progress box took the focus away, and it must have come back.
    expectResult();
    RunBackup(cancel, [window] { TypeRealText(window, " "); });
    EXPECT_EQ(dialogs.History().size(), 2u);
}

TEST_F(BackupRunControl, RunTheWorkerRefusesSaysInvalidRequest)
{
    // The window believes in a connection the client does not hold.
    (*frame)->SetConnectionStateForTests(true, false);
    dialogs.MessageBox(
        "Quillvault Information",
        "Invalid request?\n\nConnect to the company with CONNECT TO QUICKBOOKS, then press BACKUP NOW again.", wxID_OK);
    RunBackup();
    EXPECT_EQ(dialogs.History().size(), 1u);
    EXPECT_EQ(DataRequests(), 0);
    EXPECT_TRUE((*frame)->IsEnabled());
}

TEST_F(BackupRunControl, ErrorsOfTheRunAreShownBeforeItsResult)
{
    ASSERT_TRUE(Connect());
    sandbox.Control("/_control/inject?kind=fault&count=2&code=10000"); // asked again once
    const wxString folder = (*frame)->GetOutputFolder();
    // The fault brings several error entries: they share the log's own dialog.
    // The user reads them for a moment before closing the box.
    dialogs.Dialog<wxDialog>(
        "Quillvault Error", [](wxDialog*) { WaitUntil([] { return false; }, 1); }, wxEmptyString, wxID_OK);
    dialogs.MessageBoxWhere(
        "Quillvault Information",
        [folder](const wxString& text) {
            return text.StartsWith("Downloaded ") && !text.Contains("cancelled") &&
                   text.EndsWith("Saved in:\n" + folder);
        },
        "the result", wxID_CANCEL);
    RunBackup();
    ASSERT_EQ(dialogs.History().size(), 2u);
    EXPECT_TRUE(dialogs.History()[0].message.Contains("CompanyInfo")) << dialogs.History()[0].message;
    EXPECT_TRUE(dialogs.History()[1].message.StartsWith("Downloaded 0 of ")) << dialogs.History()[1].message;
    EXPECT_EQ(dialogs.History()[1].openBeneath, 0u) << "the result opened over the error entries";
}

TEST_F(BackupRunControl, AProfileThatAnotherRunHoldsIsNamedInABoxAndNothingIsAsked)
{
    ASSERT_TRUE(Connect());
    // The command line's backup of the same profile, as it holds the lock.
    ProfileLock other;
    wxString refused;
    ASSERT_TRUE(other.Acquire("quillvault-cli", refused)) << refused;
    dialogs.MessageBoxWhere(
        "Quillvault Error",
        [](const wxString& text) {
            return text.StartsWith("This profile is in use: ") && text.Contains("quillvault-cli") &&
                   text.Contains("Only one backup of a profile can run at a time");
        },
        "the profile-in-use box", wxID_CANCEL);

    SendCommand(frame->get(), wxID_OK, wxEVT_BUTTON);
    EXPECT_TRUE(WaitUntil([this] { return dialogs.Done(); }, 10))
        << "still expected: " << dialogs.Remaining().utf8_str().data();
    EXPECT_EQ((*frame)->GetProgressDialog(), nullptr);
    WaitUntil([] { return false; }, 1);
    EXPECT_EQ(DataRequests(), 0);
    EXPECT_TRUE((*frame)->IsEnabled());
    EXPECT_TRUE(other.IsHeld());
}

TEST(RemainingTime, ZeroBeforeTheEndGivesWayToThePaceSoFar)
{
    const struct {
        const char* toolkit;
        const char* elapsed;
        int value;
        const char* shown;
    } table[] = {
        // 80 % in eight seconds: the toolkit said 0:00:00, two seconds are left at that pace.
        {"0:00:00", "0:00:08", 80, "0:00:02"},
        {"0:00:00", "1:00:00", 50, "1:00:00"},
        {"0:00:00", "2:46:40", 25, "8:20:00"},
        // Less than a second at that pace, or no time spent yet: a second.
        {"0:00:00", "0:00:03", 90, "0:00:01"},
        {"0:00:00", "0:00:00", 80, "0:00:01"},
        // The toolkit's own estimate while it has one.
        {"0:00:07", "0:00:08", 80, "0:00:07"},
        {"Unknown", "0:00:02", 10, "Unknown"},
        // Done, or not begun: nothing to keep ahead.
        {"0:00:00", "0:00:08", 100, "0:00:00"},
        {"0:00:00", "0:00:08", 0, "0:00:00"},
        // A time the box does not show as hours, minutes and seconds is left alone.
        {"0:00:00", "8 s", 80, "0:00:00"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(wxString::Format("%s, %s, %d %%", row.toolkit, row.elapsed, row.value).utf8_str().data());
        EXPECT_EQ(RemainingTimeShown(row.toolkit, row.elapsed, row.value, 100), row.shown);
    }
}

TEST_F(BackupRunControl, ARunThatStallsNearItsEndKeepsItsTimeAndFileCountInSight)
{
    ASSERT_TRUE(Connect());
    // The first requests are answered, those after them held without an answer:
    // the files of the first 62 of the run's 70 or so come in within a second or two.
    sandbox.Control("/_control/inject?kind=slow&ms=1&count=62");
    sandbox.Control("/_control/inject?kind=stall&seconds=120");
    dialogs.MessageBoxWhere(
        "Quillvault Information",
        [](const wxString& text) {
            return text.StartsWith("The backup was cancelled; the files saved so far are kept.");
        },
        "the result of the stalled run", wxID_CANCEL);
    int stalledAt = 0;
    std::vector<std::string> shown;
    wxString message;
    int messageWidth = 0, boxWidth = 0;
    RunBackup([&](wxProgressDialog* progress) {
        wxStaticText* remaining = RemainingTimeText(progress);
        ASSERT_NE(remaining, nullptr);
        // Some seconds of the stall, as the box's own timer updates it (the
        // toolkit alone shows 0:00:00 from the first of them).
        for (int i = 0; i < 60; ++i) {
            PumpEvents(1);
            wxMilliSleep(100);
            if (progress->GetValue() > 0)
                shown.push_back(remaining->GetLabel().utf8_str().data());
        }
        stalledAt = progress->GetValue();
        message = progress->GetMessage();
        for (wxWindow* child : progress->GetChildren())
            if (auto* text = wxDynamicCast(child, wxStaticText); text && text->GetLabel() == message)
                messageWidth = text->GetBestSize().x;
        boxWidth = progress->GetClientSize().x;
        SaveScreenshot(progress, "progress-stalled");
        ClickButton(progress, wxID_CANCEL);
    });
    EXPECT_GE(stalledAt, 60);
    EXPECT_LT(stalledAt, 100);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "0:00:00"), 0) << ::testing::PrintToString(shown);
    // The requests held are of many types: the box names a few and how many
    // more, and the file count after them stays in sight.
    EXPECT_TRUE(message.AfterLast('\n').Contains(" more...   file ")) << message;
    EXPECT_LE(messageWidth, boxWidth) << message;
}

// Options → "Only the Original 32 Record Types" decides what the next run fetches.
TEST_F(BackupRunControl, TheRecordTypesOptionDecidesWhatTheRunFetches)
{
    ASSERT_TRUE(Connect());
    MainFrame* window = frame->get();
    const int option = MainFrameIds::Get().coreEntities;
    const auto choose = [window, option](bool coreOnly) {
        window->GetMenuBar()->Check(option, coreOnly);
        wxCommandEvent change(wxEVT_MENU, option);
        change.SetInt(coreOnly ? 1 : 0);
        window->GetEventHandler()->ProcessEvent(change);
    };
    const auto filesOf = [](const wxString& folder, const wxString& type) {
        wxArrayString files;
        wxDir::GetAllFiles(folder, &files, "*-" + type + "-*", wxDIR_FILES);
        return files.size();
    };
    // Both runs write into one folder: the second adds what the first left out.
    const struct {
        bool coreOnly;
        size_t customerTypeFiles;
    } runs[] = {{true, 0}, {false, 1}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.coreOnly ? "the original types only" : "every type");
        choose(run.coreOnly);
        dialogs.MessageBoxWhere(
            "Quillvault Information",
            [](const wxString& text) { return text.StartsWith("Downloaded ") && !text.Contains("cancelled"); },
            "the result", wxID_CANCEL);
        RunBackup();
        EXPECT_GT(filesOf(output.Path(), "Customer"), 0u);
        EXPECT_EQ(filesOf(output.Path(), "CustomerType"), run.customerTypeFiles);
    }
    choose(false);
}
