#include "backup/CopyResponseOutput.h"

#include <wx/ffile.h>

#include "Common/JsonDocument.h"

bool WriteOutputFile(const wxString& path, std::string_view bytes, bool textMode)
{
    wxFFile file(path, textMode ? "w" : "wb");
    if (!file.IsOpened())
        return false;
    bool ok = file.Write(bytes.data(), bytes.size()) == bytes.size() && file.Flush();
    // A failed final write can show only when the file is closed.
    ok = file.Close() && ok;
    return ok;
}

JsonDocument& PageJsonDocument()
{
    thread_local JsonDocument document;
    return document;
}

std::string& PageInputBuffer()
{
    thread_local std::string buffer;
    buffer.clear();
    return buffer;
}

std::string& PageOutputBuffer()
{
    thread_local std::string buffer;
    buffer.clear();
    return buffer;
}
