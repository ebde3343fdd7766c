// Checks a backup run against its manifest, offline: every listed file is
// there with its size and SHA-256, and no page file of the run is there that
// the manifest does not list.
#pragma once

#include <vector>

#include <wx/string.h>

#include "backup/Manifest.h"

// Ordered from good to bad: the worst run decides a folder's outcome.
enum class RunOutcome { Complete, Incomplete, Damaged };

struct RunCheck {
    wxString manifestPath;
    RunManifest manifest; // as far as it could be read
    RunOutcome outcome = RunOutcome::Damaged;
    // One line each: "missing: NAME", "changed: NAME (...)", "not in the manifest: NAME", ...
    std::vector<wxString> problems;
};

RunCheck VerifyRun(const wxString& manifestPath);

// The manifests in `folder`, sorted by name.
std::vector<wxString> FindManifests(const wxString& folder);

const char* RunOutcomeText(RunOutcome outcome);
