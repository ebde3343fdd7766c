#include "app/HelpPageColours.h"

#include <wx/settings.h>

namespace {
// The pages' own colours, and what each becomes on a dark background.
const struct {
    const char* light;
    const char* dark;
} kColours[] = {
    {"bgcolor=\"#ffffff\"", nullptr}, // the window's own background
    {"text=\"#1a2a3a\"", "text=\"#e6edf3\""},
    {"link=\"#1f5f8b\"", "link=\"#8cc4f0\""},
    {"color=\"#1f4e79\"", "color=\"#a8cdf0\""},
};
} // namespace

wxString HelpPageColours::Process(const wxString& text) const
{
    // The window's own background says it: GTK's theme name may not.
    return Recolour(text, wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW).GetLuminance() < 0.5);
}

wxString HelpPageColours::Recolour(const wxString& page, bool dark)
{
    if (!dark)
        return page;
    wxString text = page;
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    for (const auto& colour : kColours)
        text.Replace(colour.light,
                     colour.dark ? wxString(colour.dark) : "bgcolor=\"" + window.GetAsString(wxC2S_HTML_SYNTAX) + "\"");
    return text;
}
