#include "ui/BusyCursor.h"

#include <wx/utils.h>

#include "app/MainApp.h"

void BeginAppBusyCursor()
{
    const wxCursor& cursor = wxGetApp().busyCursor;
    wxBeginBusyCursor(cursor.IsOk() ? &cursor : wxHOURGLASS_CURSOR);
}

void EndAppBusyCursor()
{
    if (wxIsBusy())
        wxEndBusyCursor();
}
