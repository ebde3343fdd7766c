// The chain of a company's backups in one folder: each manifest names the one
// before it by file name and SHA-256 and carries its own number, so that a
// backup removed, changed, reordered or slipped in later is found and named.
#pragma once

#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

#include "backup/Manifest.h"

// Gives `run` its number and its link to the newest manifest of the same
// company in `folder`; a company's first backup there gets number 1 and no
// link. A manifest of an earlier release, which has no number, starts the
// chain: the new one links to it.
void LinkToPrevious(RunManifest& run, const wxString& folder);

// "2016-11-06T14:25:30+01:00" as a moment; invalid when the text is not one.
wxDateTime ParseManifestTime(const wxString& text);

// Lists runs newest first: by when they began, then by manifest path.
bool BeganLater(const RunManifest& a, const wxString& pathA, const RunManifest& b, const wxString& pathB);

struct ChainReport {
    wxString companyID;
    wxString companyName;
    // The manifests of the company's backups in the folder, oldest first.
    std::vector<wxString> backups;
    // Manifests written before backups were chained: not linked, no error.
    int unchained = 0;
    // Facts worth a line that are no fault ("backup 3 was pruned on ...").
    std::vector<wxString> notes;
    // One line per break in the chain, naming the backups concerned.
    std::vector<wxString> problems;

    bool Intact() const { return problems.empty(); }
};

// The chains of the companies whose manifests lie in `folder` (only the
// company `companyID` when it is not empty), sorted by company ID.
std::vector<ChainReport> CheckChains(const wxString& folder, const wxString& companyID);
