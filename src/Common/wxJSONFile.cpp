#include "Common/wxJSONFile.h"

#include <string>

#include <wx/crt.h>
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
    // Opened here rather than by the stream, whose own failure entry would
    // come on top of ours.
    FILE* file = wxFopen(path, "r");
    if (file == nullptr) {
        OpenFailedMessage(path);
        return false;
    }
    wxFFileInputStream stream(file); // closes the file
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
