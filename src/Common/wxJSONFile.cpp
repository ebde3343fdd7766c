#include "Common/wxJSONFile.h"

#include <string>

#include <wx/log.h>
#include <wx/wfstream.h>

#include "Common/gwxFileCommon.h"

bool wxJSONFile::LoadFromFile(wxFileName fileName, JsonDocument& value)
{
    const wxString path = fileName.GetFullPath();
    if (!fileName.FileExists()) {
        FileNotFoundMessage(path);
        return false;
    }
    wxFFileInputStream stream(path, "r");
    if (!stream.IsOk()) {
        OpenFailedMessage(path);
        return false;
    }
    return LoadFromFile(stream, value);
}

bool wxJSONFile::LoadFromFile(wxInputStream& stream, JsonDocument& value)
{
    if (!stream.IsOk()) {
        wxLogError("JSON file input stream error!");
        return false;
    }
    std::string text;
    char buffer[64 * 1024];
    while (!stream.Eof()) {
        stream.Read(buffer, sizeof buffer);
        const size_t got = stream.LastRead();
        if (got == 0)
            break;
        text.append(buffer, got);
    }
    if (stream.GetLastError() != wxSTREAM_NO_ERROR && stream.GetLastError() != wxSTREAM_EOF) {
        wxLogError("JSON file input stream error!");
        return false;
    }

    std::string error;
    if (value.Parse(text, error))
        return true;
    wxLogError("%s", wxString::FromUTF8(error));
    wxLogError("ERROR: the JSON document is not well-formed");
    return false;
}
