#include "ui/BusyCursor.h"

#include <wx/utils.h>

// Placeholder until the application object carries its cursor.
void BeginAppBusyCursor() { wxBeginBusyCursor(); }
void EndAppBusyCursor()
{
    if (wxIsBusy())
        wxEndBusyCursor();
}
