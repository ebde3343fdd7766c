#include "backup/WorkerThread.h"

// The company name comes from the service and becomes part of every output
// file name: anything that could lead out of the output folder or that a
// file system refuses becomes "_". Letters of any script stay as they are.
wxString SafeFileNamePart(const wxString& name)
{
    wxString safe;
    safe.reserve(name.length());
    wxUniChar previous = 0;
    for (const wxUniChar c : name) {
        const wxUniChar::value_type code = c.GetValue();
        if (c == '.' && previous == '.') {
            // ".." counts as one unsafe piece; the first dot is already out.
            safe.Last() = '_';
            previous = 0;
            continue;
        }
        const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
        const bool forbidden = wxString("/\\<>:\"|?*").Find(c) != wxNOT_FOUND;
        safe += (control || forbidden) ? wxUniChar('_') : c;
        previous = (control || forbidden) ? wxUniChar(0) : c;
    }
    return safe;
}
