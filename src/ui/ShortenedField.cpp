#include "ui/ShortenedField.h"

#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

namespace {
// What a field's frame and inner padding take of its width.
const int kFieldPadding = 20;
const wxString kEllipsis = wxString::FromUTF8("\xE2\x80\xA6");

wxString Shortened(const wxString& text, size_t kept, ShortenedField::Cut cut)
{
    if (cut == ShortenedField::Cut::End)
        return text.Left(kept) + kEllipsis;
    // The tail holds the last folders, the part that tells folders apart.
    const size_t tail = (kept + 1) / 2;
    return text.Left(kept - tail) + kEllipsis + text.Right(tail);
}
} // namespace

wxString FitTextToWidth(const wxString& text, wxWindow* window, int width, ShortenedField::Cut cut)
{
    wxClientDC dc(window);
    dc.SetFont(window->GetFont());
    if (width <= 0 || dc.GetTextExtent(text).x <= width)
        return text;
    // The longest shortening that fits: the width grows with the characters kept.
    size_t low = 0, high = text.length();
    while (low < high) {
        const size_t mid = (low + high + 1) / 2;
        if (dc.GetTextExtent(Shortened(text, mid, cut)).x <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return Shortened(text, low, cut);
}

ShortenedField::ShortenedField(wxWindow* parent, const wxString& name, Cut cut, bool plain)
    : wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 wxTE_READONLY | (plain ? wxBORDER_NONE : 0), wxDefaultValidator, name),
      cut(cut)
{
    if (plain) {
        // Text that can be read and copied, but does not invite typing.
        SetBackgroundColour(parent->GetBackgroundColour());
        SetCursor(wxCursor(wxCURSOR_ARROW));
    }
    // The sizer gives the field its width; its value never widens the window.
    SetMinSize(wxSize(FromDIP(60), -1));
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        Refit();
    });
    Bind(wxEVT_TEXT_COPY, &ShortenedField::OnCopy, this);
}

void ShortenedField::SetFullText(const wxString& text)
{
    full = text;
    SetToolTip(full);
    Refit();
}

void ShortenedField::Refit()
{
    const int room = GetClientSize().x - FromDIP(kFieldPadding);
    const wxString shown = FitTextToWidth(full, this, room, cut);
    if (GetValue() != shown)
        ChangeValue(shown);
}

void ShortenedField::OnCopy(wxClipboardTextEvent& event)
{
    // What is shown may be shortened: a copy is meant to be pasted somewhere.
    if (GetValue() == full || !wxTheClipboard->Open()) {
        event.Skip();
        return;
    }
    wxTheClipboard->SetData(new wxTextDataObject(full));
    wxTheClipboard->Close();
}
