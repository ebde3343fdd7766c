// One sealed file for an auditor: a ZIP holding a backup's files, its
// attachments and manifest, a checksum list that `sha256sum -c` reads, and a
// short README that says what it is and how to check it without Quillvault.
#pragma once

#include <wx/string.h>

#include "backup/ManifestVerify.h"

// The names the archive holds beside the backup's own files.
extern const char* const kExportReadme;
extern const char* const kExportChecksums;

// Writes the ZIP of the run that `manifestPath` describes to `zipPath`
// (under a temporary name, then renamed into place). A damaged run is
// refused. False with a one-line `error`.
bool ExportRun(const wxString& manifestPath, const wxString& zipPath, wxString& error);

// Checks an exported ZIP without unpacking it to disk: every entry is read
// and hashed, and must be what its manifest and checksum list say; nothing
// else may be in it. `manifestPath` of the result is the ZIP's path.
RunCheck VerifyExport(const wxString& zipPath);

// Whether `path` names a ZIP file (by its first bytes).
bool IsZipFile(const wxString& path);
