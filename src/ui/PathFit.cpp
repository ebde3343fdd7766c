#include "ui/PathFit.h"

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/window.h>

wxString FitPathToWidth(const wxString& path, wxWindow* window, int width)
{
    wxClientDC dc(window);
    dc.SetFont(window->GetFont());
    if (width <= 0 || dc.GetTextExtent(path).x <= width)
        return path;
    return wxControl::Ellipsize(path, dc, wxELLIPSIZE_MIDDLE, width, wxELLIPSIZE_FLAGS_NONE);
}
