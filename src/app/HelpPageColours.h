// The help pages are written for a light background; under a dark theme
// they are shown in the theme's colours instead of as a white page.
#pragma once

#include <wx/object.h>
#include <wx/html/htmlproc.h>

class HelpPageColours : public wxHtmlProcessor {
public:
    wxString Process(const wxString& text) const override;

    // A page's text in the colours of a dark theme, or as it is.
    static wxString Recolour(const wxString& page, bool dark);
};
