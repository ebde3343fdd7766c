// What differs between the desktops the program runs on: the settings store,
// the busy cursor, the window's system menu, where the help book lives and
// the platform's build name. One file per system in app/platform/.
#pragma once

#include <wx/config.h>
#include <wx/cursor.h>
#include <wx/frame.h>
#include <wx/string.h>

// The per-user settings store named by vendor and application; reads that
// find nothing for the user fall back to the machine-wide store.
wxConfig* NewSettingsStore(const wxString& appName, const wxString& vendorName);

// The animated system busy cursor where there is one, else the standard one.
wxCursor LoadBusyCursor();

// An entry below a separator in the menu of the frame's title bar icon,
// where the desktop has one (Windows); its command comes to the frame as a
// menu event. Elsewhere nothing.
void AppendToSystemMenu(wxFrame* frame, int id, const wxString& text);

// Path of the help book without its extension: beside the program, in the
// build tree, or in the installed data folder, whichever holds it (the first
// candidate when none does).
wxString HelpBookBase(const wxString& programFolder, const wxString& appName);

// The system the program was built for: "Linux", "Windows".
const char* BuildSystemName();

// The build line's platform pieces: system, character set and architecture.
wxString BuildPlatformText();
