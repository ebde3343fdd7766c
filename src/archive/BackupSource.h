// The records of a finished backup, read back from its JSON or XML page
// files (structured or raw). The run is checked as `verify` checks it before
// anything is read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "archive/RecordSource.h"
#include "backup/ManifestVerify.h"

namespace archive {

enum class OpenFailure {
    None,
    NotFound,   // no manifest at the path, or no run with that stamp in the folder
    Unreadable, // the manifest cannot be read
    Damaged,    // verify found the run damaged; `problems` says how
    Incomplete, // the run ended early; `problems` says how
    CsvOnly,    // only CSV files: records cannot be read back from them
};

struct OpenResult {
    std::unique_ptr<RecordSource> source;
    OpenFailure failure = OpenFailure::None;
    std::string error;                 // one line
    std::vector<std::string> problems; // verify's lines, for Damaged and Incomplete
};

// `target` is a manifest file, or a run's folder with `stamp` the time stamp
// that `backup` prints ("2016-11-06-142530"). `force` opens a damaged or
// incomplete run all the same, reading what is there.
OpenResult OpenBackup(const wxString& target, const wxString& stamp, bool force);

} // namespace archive
