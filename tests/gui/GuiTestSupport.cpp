#include "gui/GuiTestSupport.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/toplevel.h>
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

ScopedRealDialogs::ScopedRealDialogs(Action action) : action(std::move(action))
{
    Register();
}

ScopedRealDialogs::~ScopedRealDialogs() = default;

int ScopedRealDialogs::Enter(wxDialog* dialog)
{
    ++shown;
    if (action) {
        Action run = action;
        // Runs from inside the dialog's own modal loop.
        wxTheApp->CallAfter([run, dialog] { run(dialog); });
    }
    return wxID_NONE;
}

void ScopedRealDialogs::Exit(wxDialog*) {}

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
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = wxDynamicCast(window, wxDialog);
        if (dialog && dialog->IsModal()) {
            ADD_FAILURE() << "modal dialog \"" << dialog->GetTitle().utf8_str().data() << "\" did not close";
            dialog->EndModal(wxID_CANCEL);
        }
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

    const wxRect rect = window->GetScreenRect();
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
