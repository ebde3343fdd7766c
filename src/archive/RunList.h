// The backup runs in a folder as a list shows them: read from their
// manifests, newest first, without checking their files.
#pragma once

#include <vector>

#include <wx/string.h>

#include "backup/Manifest.h"

struct RunListing {
    wxString manifestPath;
    RunManifest manifest; // as far as it could be read
    wxString error;       // why the manifest cannot be read; empty when it can
    int records = 0;      // records of every entity type together
};

std::vector<RunListing> ListRuns(const wxString& folder);

// "xml, json raw": the formats as a person reads them.
wxString FormatsText(const RunManifest& manifest);
// The formats, and of an incremental run "incremental of <its base's time stamp>".
wxString FormatsAndKindText(const RunManifest& manifest);
