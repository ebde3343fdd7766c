// Where a backup keeps the file of each Attachable: the command line and
// the window both hand it to the planner, which puts it in the plan.
#pragma once

#include <functional>
#include <string>

namespace restore {

// For the backup whose manifest is `manifestPath`: the path of the file the
// backup holds for Attachable `id` named `fileName`, or empty. Null when the
// manifest cannot be read.
std::function<std::string(const std::string& id, const std::string& fileName)>
BackupAttachmentFiles(const std::string& manifestPath);

} // namespace restore
