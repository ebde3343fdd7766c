// What a download of an attachment file from the storage host came to: each
// file goes straight to disk under a temporary name and is checked against
// the size its record announces before it takes its final name.
#pragma once

#include <wx/string.h>

#include "backup/AttachmentList.h"
#include "backup/PageFetcher.h"

// Whether the transfer `answer` left the whole of `file` in `tempPath`;
// otherwise why not, in `why` (empty when it was cancelled).
bool DownloadArrivedWhole(const PageFetcher::Answer& answer, const AttachmentFile& file, const wxString& tempPath,
                          const wxString& finalPath, wxString& why);
