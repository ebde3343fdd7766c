// The application object: names, version texts, the settings store, the help
// book, the busy cursor, and start-up into the main window.
#pragma once

#include <wx/app.h>
#include <wx/config.h>
#include <wx/cursor.h>
#include <wx/helpbase.h>
#include <wx/timer.h>

class MainFrame;

class MainApp : public wxApp {
public:
    MainApp();

    wxString appName;
    wxString vendorName;
    wxString aboutText;
    wxString version;
    wxString webPage;
    wxString noticeText;
    wxString programFolder;
    wxString outputFolder;
    wxConfig* config = nullptr;
    wxHelpControllerBase* helpController = nullptr;
    wxCursor busyCursor;
    MainFrame* mainFrame = nullptr;

    bool OnInit() override;
    int OnExit() override;
    wxAppTraits* CreateTraits() override;
    void LoadSettings();

    // Start-up up to and including the help book, without the main window,
    // the splash or the busy cursor: what tests need before they build a
    // window of their own.
    void InitForTests();

private:
    void InitCommon();
    // Centres the main window again once the window manager has placed it.
    wxTimer placeTimer;
};

wxDECLARE_APP(MainApp);
