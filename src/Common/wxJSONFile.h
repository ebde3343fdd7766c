// Reading a JSON document from a file or an open stream, every failure logged.
#pragma once

#include <wx/filename.h>
#include <wx/stream.h>

#include "Common/JsonDocument.h"

class wxJSONFile {
public:
    static bool LoadFromFile(wxFileName fileName, JsonDocument& value);
    static bool LoadFromFile(wxInputStream& stream, JsonDocument& value);
};
