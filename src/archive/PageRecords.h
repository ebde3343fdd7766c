// The records in one page file of a backup: a query page (QueryResponse
// holding the entity's records) or a read (the company information), in JSON
// or XML, structured or as received.
#pragma once

#include <string>

#include <wx/string.h>

#include "archive/RecordSource.h"
#include "backup/Manifest.h"

namespace archive {

enum class PageRead { Read, Stopped, Failed };

// Hands every record of `entity` in the file at `path` to `each`. `json`
// tells the file's form (else XML). Failed with a one-line `error`.
PageRead ReadPageRecords(const wxString& path, bool json, const std::string& entity,
                         const RecordSource::RecordVisitor& each, std::string& error);

// Every record of `entity` in the run of `manifest` in `folder`, page by
// page, from its JSON files (`json`) or its XML files. With `skipMissing` a
// file that is not there is passed over (a forced read of a damaged run).
PageRead ReadRunRecords(const wxString& folder, const RunManifest& manifest, bool json, const std::string& entity,
                        const RecordSource::RecordVisitor& each, std::string& error, bool skipMissing = false);

// The record's Id as text; empty when it has none.
std::string RecordId(const Value& record);

} // namespace archive
