#include "ui/TransparentStaticText.h"

#include <wx/dcclient.h>

wxBEGIN_EVENT_TABLE(TransparentStaticText, wxStaticText) EVT_PAINT(TransparentStaticText::OnPaint)
    EVT_ERASE_BACKGROUND(TransparentStaticText::OnEraseBackground) wxEND_EVENT_TABLE()

        TransparentStaticText::TransparentStaticText(wxWindow* parent, const wxString& label, const wxPoint&,
                                                     const wxSize&, long style, const wxString& name)
    : wxStaticText(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, style | wxTRANSPARENT_WINDOW, name)
{
}

void TransparentStaticText::OnEraseBackground(wxEraseEvent&)
{
    // Nothing: the parent's background stays.
}

void TransparentStaticText::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int alignment =
        GetWindowStyle() & (wxALIGN_CENTRE_HORIZONTAL | wxALIGN_RIGHT | wxALIGN_BOTTOM | wxALIGN_CENTRE_VERTICAL);
    dc.DrawLabel(GetLabel(), wxNullBitmap, wxRect(wxPoint(0, 0), dc.GetSize()), alignment);
}
