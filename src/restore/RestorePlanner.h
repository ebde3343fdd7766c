// Makes a restore plan: a comparison of the backup with the company now
// (or, for another company, every record of the backup to be created there,
// matched to the name-list records that company already has), in restore
// order, with every record that cannot be restored and why.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/RecordSource.h"
#include "restore/RestorePlan.h"

namespace restore {

struct PlanOptions {
    // Only these entity types; empty means all.
    std::vector<std::string> entities;
    // Only these records of an entity type (by the backup's Id); an entity
    // type without any means all its records.
    std::map<std::string, std::set<std::string>> ids;
    // "YYYY-MM-DD": only records the company changed on or after it, and the
    // ones gone from it (a deletion leaves no date behind).
    std::string changedSince;
    bool otherCompany = false;
    std::string target; // the company written to
    bool removeAdded = false;
    bool allowClosedPeriod = false;
    // Restore into another company even though it has transactions.
    bool force = false;
    // The backup's attachment file of an Attachable (by Id and file name),
    // or empty when the backup holds none.
    std::function<std::string(const std::string& id, const std::string& fileName)> attachmentFile;
};

enum class PlanResult { Done, Failed, Refused };

// `company` is the company written to, as it is now. Refused (with `error`)
// for another company that already has transactions, unless forced.
PlanResult BuildPlan(archive::RecordSource& backup, archive::RecordSource& company, const PlanOptions& options,
                     RestorePlan& plan, std::string& error);

} // namespace restore
