#include "app/MainApp.h"

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include "BuildSettings.h"
#include "Common/AppPaths.h"
#include "app/HelpBook.h"
#include "app/MyAppTraits.h"
#include "app/Platform.h"
#include "ui/AboutDialog.h"
#include "ui/MainFrame.h"
#include "ui/TransferWait.h"

namespace {
// Time for the window manager to have placed the window once it is shown.
const int kPlaceAfterMs = 300;
} // namespace

MainApp::MainApp()
    : appName("Quillvault"), vendorName("Tessaly Software"), aboutText("Quillvault version 1.1\nfor QuickBooks Online"),
      version("1.1"), webPage(wxString(QV_MAKER_HOST) + "/soft/Quillvault/"),
      noticeText(wxString::FromUTF8("Copyright \xC2\xA9 2026 Tessaly Software. All rights reserved."))
{
}

wxAppTraits* MainApp::CreateTraits()
{
    return new MyAppTraits;
}

void MainApp::InitCommon()
{
    // Taken before anything else asks the toolkit for ids, so that the
    // window's groups of ids are consecutive.
    MainFrameIds::Get();

    wxInitAllImageHandlers();
    // Connect, authorise, Extend and the update check wait for the service
    // on this thread; the window keeps painting and offers Cancel meanwhile.
    GuiTransferWait().Install();
    SetVendorName(vendorName);
    SetVendorDisplayName(vendorName);
    SetAppName(appName);
    SetAppDisplayName(appName);

    programFolder = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
    outputFolder = DefaultOutputFolder();

    delete config;
    config = NewSettingsStore(appName, vendorName);
    LoadSettings();

    // The toolkit's list of file-system handlers is global: one is enough.
    static const bool archivesReadable = [] {
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
        return true;
    }();
    (void)archivesReadable;
    delete helpController;
    auto* help = new HelpBook;
    help->Initialize(HelpBookBase(programFolder, appName));
    helpController = help;
}

void MainApp::InitForTests()
{
    InitCommon();
    busyCursor = LoadBusyCursor();
}

bool MainApp::OnInit()
{
    InitCommon();

    mainFrame = new MainFrame();
    mainFrame->savedFolder = outputFolder;

    busyCursor = LoadBusyCursor();
    wxLog::FlushActive();

    {
        AboutDialog splash(mainFrame, appName, aboutText, noticeText, wxEmptyString);
        splash.autoClose = true;
        splash.ShowModal();
    }

    // In the middle of the screen. A window manager that places new windows
    // by itself may have put it in a corner, while the toolkit still
    // believes its own request: asked again once shown, by a step aside and
    // back, so that the request reaches the window manager anew.
    mainFrame->Centre(wxBOTH);
    mainFrame->Show();
    placeTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (!mainFrame)
            return;
        const wxPoint asked = mainFrame->GetPosition();
        mainFrame->Move(asked.x + 1, asked.y);
        mainFrame->Centre(wxBOTH);
    });
    placeTimer.StartOnce(kPlaceAfterMs);
    return true;
}

void MainApp::LoadSettings()
{
    wxString path;
    // Read() expands environment-variable references.
    if (config->Read("INIT/LAST_PATH", &path))
        outputFolder = path;
}

int MainApp::OnExit()
{
    delete helpController;
    helpController = nullptr;
    delete config;
    config = nullptr;
    return wxApp::OnExit();
}
