// A read-only line of the main window (the company's name and ID, the output
// folder) that shows what fits of its value, with "…" where text was left
// out, the whole value in its tooltip, and the whole value on every copy.
#pragma once

#include <wx/textctrl.h>

class wxClipboardTextEvent;

class ShortenedField : public wxTextCtrl {
public:
    // End: a name keeps its start. Middle: a path keeps its start and its last folders.
    enum class Cut { End, Middle };
    // `plain`: drawn as text on the window's background, not as an entry field.
    ShortenedField(wxWindow* parent, const wxString& name, Cut cut, bool plain);

    void SetFullText(const wxString& text);
    const wxString& GetFullText() const { return full; }

private:
    void Refit();
    void OnCopy(wxClipboardTextEvent& event);

    wxString full;
    Cut cut;
};

// `text` as `window`'s font draws it within `width` pixels: whole when it
// fits, else shortened at its end or in its middle with "…".
wxString FitTextToWidth(const wxString& text, wxWindow* window, int width, ShortenedField::Cut cut);
