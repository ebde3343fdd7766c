#include "backup/WorkerThread.h"

#include <cstdint>
#include <string>

namespace {

// Every output name is the company part followed by at most "-", an entity
// name (15 characters at most), the run's time stamp (18), "-" and a page
// number (10), an extension (5) and room for a temporary suffix while the
// file is written: with the company part capped here, every name of a run
// stays well within the usual 255-byte limit of a file name.
const size_t kMaxCompanyBytes = 120;
// A shortened name ends in "~" and eight hexadecimal digits of a hash of the
// whole name, so that two long names with the same beginning stay apart.
const size_t kHashSuffixBytes = 9;

uint32_t NameHash(const std::string& bytes)
{
    uint32_t hash = 2166136261u; // FNV-1a
    for (const unsigned char c : bytes) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

// Cuts `name` to at most kMaxCompanyBytes of UTF-8, on a character boundary.
wxString Shortened(const wxString& name)
{
    const std::string bytes(name.utf8_str());
    if (bytes.size() <= kMaxCompanyBytes)
        return name;
    wxString kept;
    size_t keptBytes = 0;
    for (const wxUniChar c : name) {
        const size_t size = wxString(c).utf8_str().length();
        if (keptBytes + size > kMaxCompanyBytes - kHashSuffixBytes)
            break;
        kept += c;
        keptBytes += size;
    }
    return kept + wxString::Format("~%08x", static_cast<unsigned>(NameHash(bytes)));
}

} // namespace

// The company name comes from the service and becomes part of every output
// file name: anything that could lead out of the output folder or that a
// file system refuses becomes "_". Letters of any script stay as they are.
// A long name is shortened so that the file names built from it fit.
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
    return Shortened(safe);
}
