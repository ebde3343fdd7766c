// Reading a backup run's final message: the command line decides its exit
// status and summary lines from it.
#pragma once

#include <wx/string.h>

// "Downloaded N of M backup files." on the first line. False when absent.
bool ParseRunResult(const wxString& message, int& saved, int& total);

// True unless the attachment line ("Saved N of M attachment files.") says
// that a file is missing.
bool AttachmentsComplete(const wxString& message);

// Every page file and, where the run saved them, every attachment file.
bool RunResultComplete(const wxString& message);
