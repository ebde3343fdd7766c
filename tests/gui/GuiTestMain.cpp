// Entry point of the GUI tests: the program's own application object started
// without its splash and main window, in a throwaway profile, with toolkit
// assertions and unexpected modal dialogs failing the running test.
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "BuildSettings.h"

#include "app/MainApp.h"
#include "gui/GuiTestSupport.h"
#include "support/TempDir.h"

wxIMPLEMENT_APP_NO_MAIN(MainApp);

namespace {

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE() << "wx assertion " << cond.utf8_str().data() << " " << msg.utf8_str().data() << " in "
                  << func.utf8_str().data() << " at " << file.utf8_str().data() << ":" << line;
}

// Registered first, so it is asked last: any dialog that no test expects
// fails the test and is cancelled instead of blocking the run.
class UnexpectedDialogs : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override
    {
        if (RealDialogsAllowed() > 0)
            return wxID_NONE;
        wxString text = dialog->GetTitle();
        if (auto* box = wxDynamicCast(dialog, wxMessageDialog))
            text += ": " + box->GetMessage();
        ADD_FAILURE() << "unexpected modal dialog " << dialog->GetClassInfo()->GetClassName() << " \""
                      << text.utf8_str().data() << "\"";
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// Every test starts from a first start's settings: nothing stored.
class FreshSettings : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { ResetSettings(); }
};

// A test stuck in a modal loop would hold the whole run until its time is
// up; this names it and stops the program long before.
class HangWatchdog : public testing::EmptyTestEventListener {
public:
    HangWatchdog() : watcher([this] { Watch(); }) {}
    ~HangWatchdog() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_one();
        watcher.join();
    }

private:
    static constexpr std::chrono::seconds kLimit{240};

    void OnTestStart(const testing::TestInfo& test) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        running = std::string(test.test_suite_name()) + "." + test.name();
        started = std::chrono::steady_clock::now();
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        running.clear();
    }
    void Watch()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!wake.wait_for(lock, std::chrono::seconds(1), [this] { return stopping; })) {
            if (!running.empty() && std::chrono::steady_clock::now() - started > kLimit) {
                fprintf(stderr, "\n%s has run for %lld s: stopped as hung\n", running.c_str(),
                        static_cast<long long>(kLimit.count()));
                std::abort();
            }
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::string running;
    std::chrono::steady_clock::time_point started;
    std::thread watcher;
};

bool ListingOnly()
{
#ifdef GTEST_FLAG_GET
    return GTEST_FLAG_GET(list_tests);
#else
    return ::testing::GTEST_FLAG(list_tests);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    testing::InitGoogleTest(&argc, argv);
    // Test discovery must work without a display.
    if (ListingOnly())
        return RUN_ALL_TESTS();

    // Every test runs in a throwaway profile, never the user's real one.
    TempDir profile;
    setenv("HOME", profile.Path().utf8_str(), 1);
    setenv("XDG_DATA_HOME", (profile.Path() + "/data").utf8_str(), 1);
    setenv("XDG_CONFIG_HOME", (profile.Path() + "/config").utf8_str(), 1);
    unsetenv(QV_SERVICE_URL_VARIABLE);

    wxLog::SetLogLevel(wxLOG_Info);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start the toolkit (no display?)\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);
    wxGetApp().InitForTests();
    testing::UnitTest::GetInstance()->listeners().Append(new FreshSettings);
    auto* watchdog = new HangWatchdog;
    testing::UnitTest::GetInstance()->listeners().Append(watchdog);

    // The program runs with its main loop active. Without an active loop a
    // progress dialog makes one of its own and deletes it with itself, which
    // frees the loop under a wxYield() that is running it.
    std::unique_ptr<wxEventLoopBase> mainLoop(wxTheApp->GetTraits()->CreateEventLoop());
    int result;
    {
        wxEventLoopActivator activeLoop(mainLoop.get());
        UnexpectedDialogs unexpected;
        unexpected.Register();
        result = RUN_ALL_TESTS();
        PumpEvents();
    }
    delete testing::UnitTest::GetInstance()->listeners().Release(watchdog);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
