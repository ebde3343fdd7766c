// The help pages are written for a light background; under a dark theme
// they are shown in the theme's colours instead of as a white page.
#pragma once

#include <wx/html/htmlfilt.h>

class HelpPageColours : public wxHtmlFilter {
public:
    bool CanRead(const wxFSFile& file) const override;
    wxString ReadFile(const wxFSFile& file) const override;

    // A page's text in the colours of the current theme.
    static wxString Recolour(const wxString& page, bool dark);
};
