#include "backup/CopyResponseOutput.h"

#include <wx/file.h>

#include "Common/JsonDocument.h"

bool WriteOutputFile(const wxString& path, std::string_view bytes)
{
    wxFile file;
    if (!file.Create(path, true))
        return false;
    bool ok = file.Write(bytes.data(), bytes.size()) == bytes.size();
    ok = file.Close() && ok;
    return ok;
}

JsonDocument& PageJsonDocument()
{
    thread_local JsonDocument document;
    return document;
}
