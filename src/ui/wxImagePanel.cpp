#include "ui/wxImagePanel.h"

#include <wx/dcclient.h>

wxImagePanel::wxImagePanel(wxWindow* parent, const wxString& name)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, name)
{
    Bind(wxEVT_PAINT, &wxImagePanel::OnPaint, this);
}

void wxImagePanel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (!bitmap.IsOk())
        return;
    const wxSize client = GetClientSize();
    const bool scaled = stretch && bitmap.GetWidth() > 0 && bitmap.GetHeight() > 0;
    if (scaled)
        dc.SetUserScale(double(client.x) / bitmap.GetWidth(), double(client.y) / bitmap.GetHeight());
    dc.DrawBitmap(bitmap, 0, 0, false);
    if (scaled)
        dc.SetUserScale(1.0, 1.0);
}
