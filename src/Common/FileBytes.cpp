#include "Common/FileBytes.h"

#include <simdjson.h>
#include <wx/file.h>
#include <wx/log.h>

bool ReadFileBytes(const wxString& path, std::string& bytes)
{
    wxLogNull quiet;
    wxFile file;
    if (!wxFile::Exists(path) || !file.Open(path))
        return false;
    const wxFileOffset length = file.Length();
    if (length < 0)
        return false;
    bytes.reserve(static_cast<size_t>(length) + simdjson::SIMDJSON_PADDING);
    bytes.resize(static_cast<size_t>(length));
    return length == 0 || file.Read(&bytes[0], bytes.size()) == static_cast<ssize_t>(bytes.size());
}
