// The update check: fetches the maker's version list and reads this
// program's line from it; and the comparison the main window acts on.
#pragma once

#include <wx/string.h>

class CheckUpdates {
public:
    // True when a non-empty version was found for `name` in the list.
    static bool GetVersion(wxString name, wxString& version);
    // The version listed for `name` in the downloaded `list`: the text after
    // the comma that follows the name's first occurrence, up to the line's end.
    static bool FindVersion(const wxString& list, const wxString& name, wxString& version);

    enum class Verdict { UpToDate, NewerAvailable, NoUpdates };
    // What the main window tells the user, given its own version and the
    // listed one (texts identical: up to date; otherwise both must be
    // C-locale decimal numbers).
    static Verdict Compare(const wxString& ownVersion, const wxString& listedVersion);

    // A C-locale decimal number that fills the whole text (digits, one
    // optional point, optional sign and exponent); nothing else.
    static bool ToDecimal(const wxString& text, double& value);
};
