#include "gui/GuiTestSupport.h"

#include <dlfcn.h>

#include <set>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/config.h>
#include <wx/control.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "app/MainApp.h"
#include "Common/AppPaths.h"
#include "app/Platform.h"
#include "ui/MainFrame.h"

void PumpEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxTheApp->ProcessIdle();
    }
}

namespace {
// Real modal dialogs whose modal loop is running. Native dialogs such as the
// GTK folder chooser are not in wxTopLevelWindows, so the hook keeps count.
std::set<wxDialog*>& OpenDialogs()
{
    static std::set<wxDialog*> open;
    return open;
}
} // namespace

int& RealDialogsAllowed()
{
    static int allowed = 0;
    return allowed;
}

ScopedRealDialogs::ScopedRealDialogs(Action action) : action(std::move(action))
{
    ++RealDialogsAllowed();
    Register();
}

ScopedRealDialogs::~ScopedRealDialogs()
{
    --RealDialogsAllowed();
}

int ScopedRealDialogs::Enter(wxDialog* dialog)
{
    ++shown;
    OpenDialogs().insert(dialog);
    if (action) {
        Action run = action;
        // Runs from inside the dialog's own modal loop, if it is still open.
        wxTheApp->CallAfter([run, dialog] {
            if (OpenDialogs().count(dialog))
                run(dialog);
        });
    }
    return wxID_NONE;
}

void ScopedRealDialogs::Exit(wxDialog* dialog)
{
    OpenDialogs().erase(dialog);
}

void PressNamed(wxWindow* parent, const wxString& name)
{
    auto* button = wxDynamicCast(wxWindow::FindWindowByName(name, parent), wxButton);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->IsEnabled()) << name;
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

bool ClickButton(wxWindow* window, int id)
{
    auto* button = wxDynamicCast(window->FindWindow(id), wxButton);
    if (!button)
        return false;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    return true;
}

ModalWatchdog::ModalWatchdog(int seconds)
{
    StartOnce(seconds * 1000);
}

void ModalWatchdog::Notify()
{
    const std::set<wxDialog*> open = OpenDialogs();
    for (wxDialog* dialog : open) {
        ADD_FAILURE() << "modal dialog \"" << dialog->GetTitle().utf8_str().data() << "\" did not close";
        dialog->EndModal(wxID_CANCEL);
    }
}

TestMainFrame::TestMainFrame(bool show)
{
    MainApp& app = wxGetApp();
    ReloadAppSettings();
    app.outputFolder = DefaultOutputFolder();
    app.LoadSettings();
    frame = new MainFrame();
    frame->savedFolder = app.outputFolder;
    if (show) {
        frame->Show();
        PumpEvents();
    }
}

TestMainFrame::~TestMainFrame()
{
    if (frame) {
        frame->Destroy();
        PumpEvents();
    }
}

void StoreLastPath(const wxString& folder)
{
    std::unique_ptr<wxConfig> config(NewSettingsStore("Quillvault", "Tessaly Software"));
    if (folder.empty())
        config->DeleteEntry("INIT/LAST_PATH");
    else
        config->Write("INIT/LAST_PATH", folder);
    config->Flush();
    ReloadAppSettings();
}

void ResetSettings()
{
    const wxString file = wxStandardPaths::Get().GetUserConfigDir() + "/Quillvault.conf";
    if (wxFileName::FileExists(file))
        wxRemoveFile(file);
    ReloadAppSettings();
}

void ReloadAppSettings()
{
    // A file store reads its file once, when it is created.
    MainApp& app = wxGetApp();
    delete app.config;
    app.config = NewSettingsStore(app.appName, app.vendorName);
}

wxString ReadLastPath(bool* found)
{
    std::unique_ptr<wxConfig> config(NewSettingsStore("Quillvault", "Tessaly Software"));
    wxString value;
    const bool present = config->Read("INIT/LAST_PATH", &value);
    if (found)
        *found = present;
    return value;
}

wxString SaveScreenshot(wxWindow* window, const wxString& name)
{
    wxString folder;
    if (!wxGetEnv("QV_SCREENSHOT_DIR", &folder) || folder.empty())
        return wxString();
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);

    // Let the window paint itself before the screen is read.
    window->Raise();
    window->Refresh();
    window->Update();
    for (int i = 0; i < 10; ++i) {
        PumpEvents(1);
        wxMilliSleep(50);
    }

    // The screen's pixels: at double scale twice the window's own units.
    const double scale = window->GetContentScaleFactor();
    const wxRect logical = window->GetScreenRect();
    const wxRect rect(wxRound(logical.x * scale), wxRound(logical.y * scale), wxRound(logical.width * scale),
                      wxRound(logical.height * scale));
    const wxString file = folder + "/" + name + ".png";
    const wxString crop = wxString::Format("%dx%d+%d+%d", rect.width, rect.height, rect.x, rect.y);
    // The toolkit's screen DC gives a stale picture under GTK 3; ImageMagick reads the X server.
    const wxString args[] = {"import", "-window", "root", "-crop", crop, "+repage", file};
    const wchar_t* argv[] = {args[0].wc_str(), args[1].wc_str(), args[2].wc_str(), args[3].wc_str(),
                             args[4].wc_str(), args[5].wc_str(), args[6].wc_str(), nullptr};
    if (wxExecute(argv, wxEXEC_SYNC | wxEXEC_NODISABLE) != 0)
        return wxString();
    return file;
}

int ExpectMessageBox::OnInvoked(wxMessageDialog* dialog) const
{
    if (seen) {
        ++seen->count;
        seen->title = dialog->GetTitle();
        seen->message = dialog->GetMessage();
        seen->style = dialog->GetMessageDialogStyle();
        seen->okLabel = dialog->GetOKLabel();
        seen->cancelLabel = dialog->GetCancelLabel();
        seen->yesLabel = dialog->GetYesLabel();
        seen->noLabel = dialog->GetNoLabel();
    }
    return answer;
}

int ExpectDirDialog::OnInvoked(wxDirDialog* dialog) const
{
    if (startPath)
        *startPath = dialog->GetPath();
    if (answer == wxID_OK)
        dialog->SetPath(path);
    return answer;
}

RecordingHelp::RecordingHelp() : previous(wxGetApp().helpController)
{
    wxGetApp().helpController = this;
}

RecordingHelp::~RecordingHelp()
{
    wxGetApp().helpController = previous;
}

bool RecordingHelp::DisplayContents()
{
    shown.push_back(0);
    return true;
}

bool RecordingHelp::DisplaySection(int sectionNo)
{
    shown.push_back(sectionNo);
    return true;
}

void SendCommand(wxWindow* window, int id, wxEventType type)
{
    wxCommandEvent event(type, id);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

MainLoopWatchdog::MainLoopWatchdog(int seconds)
{
    StartOnce(seconds * 1000);
}

void MainLoopWatchdog::Notify()
{
    ADD_FAILURE() << "the main loop did not end";
    wxTheApp->ExitMainLoop();
}

wxString ClipboardText()
{
    wxString text;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
            text = data.GetText();
        wxTheClipboard->Close();
    }
    return text;
}

void SetClipboardText(const wxString& text)
{
    if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject(text));
        wxTheClipboard->Close();
    }
}

void AcceptDirDialog(wxDirDialog* dialog, const wxString& path)
{
    dialog->SetPath(path);
#ifdef __WXGTK__
    // GTK's own functions, looked up at run time: the tests are not compiled
    // against the GTK headers.
    using Response = void (*)(void*, int);
    using GetFilename = char* (*)(void*);
    using Free = void (*)(void*);
    auto respond = reinterpret_cast<Response>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
    auto filename = reinterpret_cast<GetFilename>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_get_filename"));
    auto release = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "g_free"));
    // The chooser moves to the new folder asynchronously: accept only once it
    // reports that folder (or give up after a while and let the test fail).
    for (int i = 0; filename && release && i < 200; ++i) {
        char* current = filename(dialog->GetHandle());
        const wxString reported = current ? wxString::FromUTF8(current) : wxString();
        release(current);
        if (reported == path)
            break;
        PumpEvents(1);
        wxMilliSleep(10);
    }
    const int accept = -3; // GTK_RESPONSE_ACCEPT
    if (respond)
        respond(dialog->GetHandle(), accept);
#else
    PumpEvents();
    dialog->EndModal(wxID_OK);
#endif
}

bool WaitUntil(const std::function<bool()>& done, int seconds)
{
    const wxLongLong until = wxGetLocalTimeMillis() + seconds * 1000;
    while (!done()) {
        if (wxGetLocalTimeMillis() > until)
            return false;
        PumpEvents(1);
        wxMilliSleep(10);
    }
    return true;
}

namespace {
void PointAt(wxWindow* window)
{
    wxTopLevelWindow* top = wxDynamicCast(wxGetTopLevelParent(window), wxTopLevelWindow);
    if (top)
        top->Raise();
    const wxRect rect = window->GetScreenRect();
    wxUIActionSimulator().MouseMove(rect.GetLeft() + rect.GetWidth() / 2, rect.GetTop() + rect.GetHeight() / 2);
    PumpEvents();
    wxMilliSleep(100);
    PumpEvents();
}
} // namespace

void PressRealKey(wxWindow* target, int keyCode, int modifiers)
{
    PointAt(target);
    target->SetFocus();
    PumpEvents();
    wxUIActionSimulator().Char(keyCode, modifiers);
    wxMilliSleep(100);
    PumpEvents();
}

void TypeRealText(wxWindow* window, const wxString& text)
{
    PointAt(window);
    wxUIActionSimulator().Text(text.utf8_str());
    wxMilliSleep(100);
    PumpEvents();
}

void AddMnemonic(const wxString& label, MnemonicLetters& letters)
{
    for (size_t i = 0; i + 1 < label.length(); ++i) {
        if (label[i] != '&')
            continue;
        if (label[i + 1] != '&') {
            letters[wxToupper(label[i + 1])].push_back(label);
            return;
        }
        ++i;
    }
}

void ControlMnemonics(wxWindow* window, MnemonicLetters& letters)
{
    for (wxWindow* child : window->GetChildren()) {
        if (auto* control = wxDynamicCast(child, wxControl))
            AddMnemonic(control->GetLabel(), letters);
        ControlMnemonics(child, letters);
    }
}

wxString SharedMnemonics(const MnemonicLetters& letters)
{
    wxString shared;
    for (const auto& [letter, labels] : letters) {
        if (labels.size() < 2)
            continue;
        shared += "Alt+" + wxString(letter) + " is taken by";
        for (const wxString& label : labels)
            shared += " \"" + label + "\"";
        shared += "\n";
    }
    return shared;
}
