// Starting the desktop's web browser on an address, and knowing whether it
// started, so that the user can be handed the address when it did not.
#pragma once

#include <wx/string.h>

// Opens `url` in the default web browser. Returns false when no browser
// could be started. On Linux the desktop's opener (xdg-open) is watched for
// up to `verdictMs` milliseconds when the desktop itself names no handler
// of web links: it ends with a failure at once when it
// finds no browser, and still runs or ends well when it has started one.
bool LaunchBrowser(const wxString& url, int verdictMs);

// Shows `folder` in the desktop's file manager, watched the same way.
// Returns false when none could be started.
bool LaunchFileManager(const wxString& folder, int verdictMs);
