// Helpers shared by the GUI tests: dialog expectations that fail the running
// test, driving real modal dialogs, pumping events, a main window per test,
// and screenshots.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/helpbase.h>
#include <wx/msgdlg.h>
#include <wx/modalhook.h>
#include <wx/testing.h>
#include <wx/timer.h>

#include "support/LogCapture.h"

class MainFrame;

// Readable wxString values in failure messages.
inline void PrintTo(const wxString& text, std::ostream* os)
{
    *os << '"' << text.utf8_str().data() << '"';
}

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
// The catch-all hook of the test main lets dialogs through while this count
// is above zero.
int& RealDialogsAllowed();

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
// Presses the enabled button named `name` inside `parent`; fails the test
// when there is none or it is disabled.
void PressNamed(wxWindow* parent, const wxString& name);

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
// Removes the settings file, as before the first start.
void ResetSettings();
wxString ReadLastPath(bool* found = nullptr);

// Saves a screenshot of `window` as <name>.png into $QV_SCREENSHOT_DIR when
// that is set. Returns the file written, or empty.
wxString SaveScreenshot(wxWindow* window, const wxString& name);

// What a message box looked like when it was shown under wxTEST_DIALOG.
struct MessageBoxSeen {
    int count = 0;
    wxString title, message;
    long style = 0;
    wxString okLabel, cancelLabel, yesLabel, noLabel;
};

// Expects a wxMessageDialog, records what it showed into `seen` (optional)
// and answers with `answer` (a button id such as wxID_OK or wxID_YES).
class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog, ExpectMessageBox> {
public:
    explicit ExpectMessageBox(int answer, MessageBoxSeen* seen = nullptr) : answer(answer), seen(seen) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override;
    wxString GetDefaultDescription() const override { return "a message box"; }

private:
    int answer;
    MessageBoxSeen* seen;
};

// Expects the folder chooser; on wxID_OK it returns `path` as the chosen folder.
class ExpectDirDialog : public wxExpectModalBase<wxDirDialog, ExpectDirDialog> {
public:
    ExpectDirDialog(const wxString& path, int answer = wxID_OK, wxString* startPath = nullptr)
        : path(path), answer(answer), startPath(startPath)
    {
    }

protected:
    int OnInvoked(wxDirDialog* dialog) const override;
    wxString GetDefaultDescription() const override { return "the folder chooser"; }

private:
    wxString path;
    int answer;
    wxString* startPath;
};

// Replaces the application's help controller for one test and records what
// it was asked to show: 0 for the contents, else the section number.
class RecordingHelp : public wxHelpControllerBase {
public:
    RecordingHelp();
    ~RecordingHelp() override;
    std::vector<int> shown;

    bool LoadFile(const wxString&) override { return true; }
    bool DisplayContents() override;
    bool DisplaySection(int sectionNo) override;
    bool DisplaySection(const wxString&) override { return false; }
    bool DisplayBlock(long) override { return false; }
    bool KeywordSearch(const wxString&, wxHelpSearchMode) override { return false; }
    bool Quit() override { return true; }

private:
    wxHelpControllerBase* previous;
};

// Sends a command event (a menu command by default) to the window's handler.
void SendCommand(wxWindow* window, int id, wxEventType type = wxEVT_MENU);

// Ends the running main loop after `seconds` and fails the test, so that a
// main loop that does not end turns into a failure, not a hung run.
class MainLoopWatchdog : public wxTimer {
public:
    explicit MainLoopWatchdog(int seconds = 30);
    void Notify() override;
};

// The system clipboard's text ("" when it holds none).
wxString ClipboardText();
void SetClipboardText(const wxString& text);

// Runs the event loop until `done` holds or `seconds` have passed; returns `done`.
bool WaitUntil(const std::function<bool()>& done, int seconds);

// Real X input, as a person gives it: the pointer is moved over `target`'s
// window (which the X server then gives the keyboard when no window manager
// runs), `target` gets the focus, and the key goes through the X server.
void PressRealKey(wxWindow* target, int keyCode, int modifiers = wxMOD_NONE);
// Types `text` through the X server into whatever has the keyboard focus in
// the window under the pointer, which is moved over `window` first.
void TypeRealText(wxWindow* window, const wxString& text);

// Alt letters: for each letter, the labels whose Alt+letter it is.
using MnemonicLetters = std::map<wxUniChar, std::vector<wxString>>;
// Adds the letter that Alt+letter goes to in `label` ("&&" is a plain "&").
void AddMnemonic(const wxString& label, MnemonicLetters& letters);
// Adds the letters of every control inside `window`.
void ControlMnemonics(wxWindow* window, MnemonicLetters& letters);
// Each letter taken more than once, with its labels ("" when there is none):
// such a key only moves the focus between them and never presses one.
wxString SharedMnemonics(const MnemonicLetters& letters);

// Chooses `path` in a real folder chooser that is showing and accepts it,
// as a click on its OK button would. On GTK the chooser only reports a folder
// that was accepted this way, so wxTEST_DIALOG cannot stand in for it.
void AcceptDirDialog(wxDirDialog* dialog, const wxString& path);
