// The desktop's differences (app/Platform.h) on Windows.
#include <wx/menu.h>

#include "app/Platform.h"

wxConfig* NewSettingsStore(const wxString& appName, const wxString& vendorName)
{
    // The registry store reads the machine-wide key when the user's has nothing.
    return new wxConfig(appName, vendorName, wxEmptyString, wxEmptyString, wxCONFIG_USE_GLOBAL_FILE);
}

wxCursor LoadBusyCursor()
{
    wxCursor cursor("c:\\windows\\cursors\\aero_busy.ani", wxBITMAP_TYPE_ANI);
    if (cursor.IsOk())
        return cursor;
    return wxCursor(wxCURSOR_WAIT);
}

void AppendToSystemMenu(wxFrame* frame, int id, const wxString& text)
{
    if (wxMenu* systemMenu = frame->MSWGetSystemMenu()) {
        systemMenu->AppendSeparator();
        systemMenu->Append(id, text);
    }
}

const char* BuildSystemName()
{
    return "Windows";
}
