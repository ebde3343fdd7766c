#include "app/HelpPageColours.h"

#include <wx/filesys.h>
#include <wx/settings.h>
#include <wx/sstream.h>
#include <wx/stream.h>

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

bool HelpPageColours::CanRead(const wxFSFile& file) const
{
    const wxString where = file.GetLocation().Lower();
    return where.EndsWith(".html") || where.EndsWith(".htm");
}

wxString HelpPageColours::ReadFile(const wxFSFile& file) const
{
    wxInputStream* in = file.GetStream();
    if (!in)
        return wxString();
    wxStringOutputStream out(nullptr, wxConvUTF8);
    in->Read(out);
    return Recolour(out.GetString(), wxSystemSettings::GetAppearance().IsDark());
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
