// Carries out a restore plan, exactly as it says, item after item in its
// order: a record that changed since the plan was made is left as it is and
// reported as a conflict; a record the service refuses is reported with the
// service's fault and the rest goes on. Every write is in the journal before
// it is sent and after its answer, so that a second run on the same journal
// (a resume) finishes the work and writes nothing twice.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "QBCommon/QBWriter.h"
#include "restore/RestoreJournal.h"
#include "restore/RestorePlan.h"
#include "restore/RestoreReport.h"

namespace restore {

struct ApplyHooks {
    // Before each item: how many are done of how many, and which it is.
    std::function<void(size_t done, size_t total, const std::string& what)> progress;
    // Asked before each item.
    std::function<bool()> cancelled;
    // The bytes of an attachment file of the backup; false when unreadable.
    std::function<bool(const std::string& path, std::string& bytes)> readFile;
};

RestoreReport ApplyPlan(const RestorePlan& plan, RestoreJournal& journal, QBWriter& writer, const ApplyHooks& hooks);

} // namespace restore
