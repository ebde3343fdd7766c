// A static text that paints only its label, so that the parent's background
// shows through.
#pragma once

#include <wx/stattext.h>

class TransparentStaticText : public wxStaticText {
public:
    // Position and size are ignored: the toolkit's defaults fit the label.
    TransparentStaticText(wxWindow* parent, const wxString& label, const wxPoint& pos = wxDefaultPosition,
                          const wxSize& size = wxDefaultSize, long style = 0,
                          const wxString& name = wxStaticTextNameStr);

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    wxDECLARE_EVENT_TABLE();
};
