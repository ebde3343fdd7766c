// Opening a backup for a command that reads its records (diff, restore):
// what is wrong with it is printed, and the exit status says it.
#pragma once

#include <memory>

#include <wx/string.h>

#include "archive/RecordSource.h"

// `path` is a manifest or a folder, `stamp` the run's time stamp with a
// folder. A damaged or incomplete backup is refused unless `force`, and
// `refusal` then ends the report ("Not compared: only a complete backup is
// compared unless --force is given."). kExitOk with `source` set, or the
// exit status.
int OpenBackupFor(const wxString& command, const wxString& path, const wxString& stamp, bool force,
                  const wxString& refusal, std::unique_ptr<archive::RecordSource>& source);
