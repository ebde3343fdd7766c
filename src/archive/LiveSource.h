// The company as it is now, read page by page through the service the way a
// backup reads it (same pauses, throttle handling and cancel), without
// writing any backup file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive/RecordSource.h"

class QBOnline;
class BackupListener;

namespace archive {

// `online` must be authorised for the company; `listener` gets progress and
// is asked for cancel. `entities` empty means every entity type a backup reads.
std::unique_ptr<RecordSource> OpenLive(QBOnline& online, BackupListener& listener,
                                       const std::vector<std::string>& entities);

} // namespace archive
