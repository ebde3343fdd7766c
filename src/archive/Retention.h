// Keeping a folder of backups at a sensible size: the newest few, and the
// newest of each of the last days, weeks, months and years. Prune removes the
// rest, but never the newest complete backup, never the base of a backup it
// keeps, and never a file that a manifest does not list.
#pragma once

#include <vector>

#include <wx/string.h>

#include "backup/Manifest.h"

struct RetentionRules {
    int last = 0;
    int daily = 0;
    int weekly = 0;
    int monthly = 0;
    int yearly = 0;

    bool Any() const { return last > 0 || daily > 0 || weekly > 0 || monthly > 0 || yearly > 0; }
};

struct PruneDecision {
    wxString manifestPath;
    RunManifest manifest;
    bool keep = false;
    // Why it is kept ("last 2", "daily 2027-01-02", "base of ...") or removed.
    std::vector<wxString> reasons;
};

struct PrunePlan {
    // Newest first, company by company (sorted by company ID).
    std::vector<PruneDecision> backups;
    // Manifests that could not be read: never touched, named for the user.
    std::vector<wxString> unreadable;
};

// Decides, without changing anything, what `rules` keep of the backups in
// `folder` (of one company when `companyID` is not empty).
PrunePlan PlanPrune(const wxString& folder, const RetentionRules& rules, const wxString& companyID);

// Removes what `plan` does not keep, oldest first: each backup is written to
// the prune log before its files go, then its listed files, its attachment
// folder once empty, and its manifest. One line per file that could not be
// removed goes to `errors`; false when any did.
bool ApplyPrune(const wxString& folder, const PrunePlan& plan, std::vector<wxString>& errors);
