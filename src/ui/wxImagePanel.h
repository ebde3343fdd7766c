// A panel that paints a bitmap as its background, optionally stretched over
// the whole client area.
#pragma once

#include <wx/bitmap.h>
#include <wx/panel.h>

class wxImagePanel : public wxPanel {
public:
    wxImagePanel(wxWindow* parent, const wxString& name);

    wxBitmap bitmap;
    bool stretch = false;

private:
    void OnPaint(wxPaintEvent& event);
};
