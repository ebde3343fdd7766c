// The backups an incremental run builds on: its base, the base's base and so
// on down to a full backup, each pinned by the SHA-256 its successor names.
#pragma once

#include <vector>

#include <wx/string.h>

#include "backup/Manifest.h"

struct BaseChainLink {
    wxString path;
    RunManifest manifest;
};

// The chain of `manifestPath`, the full backup first and `manifestPath`'s
// run last (alone for a full backup). False with a one-line `error` when a
// base is missing, not the one named (its SHA-256), of another company, or
// cannot be read.
bool ReadBaseChain(const wxString& manifestPath, std::vector<BaseChainLink>& chain, wxString& error);

// The records of `entity` the chain holds, where they are those of one run
// (its newest run holding every record of the type, no later run changing
// them); -1 where they are not or the manifests do not say.
int ChainRecordCount(const std::vector<BaseChainLink>& chain, const wxString& entity);

// Why an incremental run would back up in full, or that it need not.
struct IncrementalPlan {
    bool incremental = false;
    // Set when not incremental: one sentence.
    wxString fullReason;
    wxString basePath;
    ManifestLink base;
    // The feed is asked for the changes after this (seconds since the epoch).
    long long changedSince = 0;
};

// How far before its base's start an incremental run asks for changes: a
// record changed while the base was running may be in it in either form.
const int kIncrementalMarginSeconds = 10 * 60;

// The plan of an incremental run of company `companyID` in `folder` at
// `now` (the service's time, seconds since the epoch): the newest complete
// backup there is its base, unless it is older than the change feed reaches
// or ends a chain of `maxChain` incremental runs already, or its full backup
// lacks a type of `entities` (the types of the run).
IncrementalPlan PlanIncremental(const wxString& folder, const wxString& companyID, long long now, int maxChain,
                                const std::vector<wxString>& entities);
