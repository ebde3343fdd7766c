// The record of backups that prune removed on purpose, kept in the folder, so
// that a check of the chain tells a pruned backup from a missing one.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

struct PrunedBackup {
    wxString manifestName;
    std::string sha256; // of the manifest as it was removed
    wxString companyID;
    int sequence = 0;
    wxString started; // the run's start, as its manifest gave it
    wxString removed; // when prune removed it
};

// "Quillvault-Prune-Log.jsonl": one JSON object a line.
wxString PruneLogPath(const wxString& folder);

// Adds one line and syncs it to disk before the backup's files go. False
// when the log cannot be written: then nothing may be removed.
bool AppendPruneLog(const wxString& folder, const PrunedBackup& entry);

// The lines of the log that read as entries; a damaged line is skipped.
std::vector<PrunedBackup> ReadPruneLog(const wxString& folder);
