// Helpers shared by the GUI tests: dialog expectations that fail the running
// test, driving real modal dialogs, pumping events, a main window per test,
// and screenshots.
#pragma once

#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/testing.h>
#include <wx/timer.h>

#include "support/LogCapture.h"

class MainFrame;

// wxTEST_DIALOG failures fail the running test, in release builds too.
class GtestModalHook : public wxTestingModalHook {
public:
    GtestModalHook(const char* file, int line, const char* func)
        : wxTestingModalHook(file, line, func), file(file), line(line)
    {
    }

protected:
    void ReportFailure(const wxString& msg) override
    {
        ADD_FAILURE_AT(file ? file : __FILE__, line) << msg.utf8_str().data();
    }

private:
    const char* file;
    int line;
};
#undef wxTEST_DIALOG_HOOK_CLASS
#define wxTEST_DIALOG_HOOK_CLASS GtestModalHook

// Processes pending events, idle events and pending deletions a few times,
// so that posted events, CallAfter calls and Destroy() take effect.
void PumpEvents(int rounds = 3);

// Lets the real modal dialogs shown while it lives run instead of failing
// the test: for each one, `action` runs (via CallAfter) once the dialog's
// modal loop is running, and should end it, e.g. by EndModal or by clicking
// one of its buttons. Without an action the dialog is expected to end itself.
class ScopedRealDialogs : public wxModalDialogHook {
public:
    using Action = std::function<void(wxDialog*)>;
    explicit ScopedRealDialogs(Action action = Action());
    ~ScopedRealDialogs() override;
    int Shown() const { return shown; }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    Action action;
    int shown = 0;
};

// Clicks the button with `id` inside `window` (sends its button event).
bool ClickButton(wxWindow* window, int id);

// Ends every modal dialog still open after `seconds` and fails the test, so
// that a dialog that does not close turns into a failure, not a hung run.
class ModalWatchdog : public wxTimer {
public:
    explicit ModalWatchdog(int seconds = 30);
    void Notify() override;
};

// Creates the main window as start-up does (the saved folder read afresh from
// the settings; `show` shows it) and destroys it again.
struct TestMainFrame {
    explicit TestMainFrame(bool show = true);
    ~TestMainFrame();
    TestMainFrame(const TestMainFrame&) = delete;
    TestMainFrame& operator=(const TestMainFrame&) = delete;
    MainFrame* operator->() const { return frame; }
    MainFrame* get() const { return frame; }
    // Use when the test destroyed the window itself.
    void Release() { frame = nullptr; }

    MainFrame* frame = nullptr;
};

// Sets "INIT/LAST_PATH" in the user's settings (empty: removes it), as a
// previous run would have left it, and reads it back.
void StoreLastPath(const wxString& folder);
// Makes the application's settings store read the file again, as a new start would.
void ReloadAppSettings();
wxString ReadLastPath(bool* found = nullptr);

// Saves a screenshot of `window` as <name>.png into $QV_SCREENSHOT_DIR when
// that is set. Returns the file written, or empty.
wxString SaveScreenshot(wxWindow* window, const wxString& name);
