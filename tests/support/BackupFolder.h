// Backups made without the service, straight into a folder: a page file or
// two and a manifest as a run writes them, for tests of what lies on disk.
#pragma once

#include <wx/string.h>

#include "backup/Manifest.h"

struct StampedRun {
    wxString stamp = "2026-12-31-220000"; // the run's time stamp; its start is taken from it
    RunStatus status = RunStatus::Complete;
    wxString company = "Acme";
    wxString companyID = "9130";
    int attachments = 0;
    // Linked into the company's chain as a run links itself; false writes a
    // manifest as earlier releases did, without number or link.
    bool chain = true;
    // An incremental run's base manifest (a file name in the folder).
    wxString base;
};

// Writes the run's files and its manifest; returns the manifest's path.
wxString WriteStampedRun(const wxString& folder, const StampedRun& run);

// Rewrites the manifest at `path` after `change` has edited it, keeping it
// a well-formed manifest (as a careful forger would).
void RewriteManifest(const wxString& path, void (*change)(RunManifest&));
