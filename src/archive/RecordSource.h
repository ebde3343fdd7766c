// The records of a company, entity type by entity type, one at a time: a
// finished backup (BackupSource) or the company as it is now (LiveSource).
// Comparing and restoring read records only through this interface.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "archive/RecordValue.h"

namespace archive {

// What a source is, for headings and the summary of a comparison.
struct SourceDescription {
    std::string companyName;
    std::string companyID;
    // "2016-11-06T14:25:30+01:00": when the backup started, or when the
    // company was read.
    std::string time;
    bool live = false;                // the company now, not a backup
    std::string manifestPath;         // empty for the company now
    std::vector<std::string> formats; // as the manifest states them
    std::string status;               // "complete", "incomplete", "damaged"; "live"
    int files = 0;
    int records = 0;
};

class RecordSource {
public:
    virtual ~RecordSource() = default;

    virtual const SourceDescription& Description() const = 0;

    // The entity types the source holds, in the order a backup writes them;
    // CompanyInfo and Preferences among them.
    virtual std::vector<std::string> Entities() = 0;

    using RecordVisitor = std::function<bool(const std::string& id, const Value& record)>;
    // Hands each record of `entity` to `each`, one at a time; `each` answers
    // false to stop (which is no error). False with a one-line `error` when
    // the records cannot be read.
    virtual bool ForEach(const std::string& entity, const RecordVisitor& each, std::string& error) = 0;
};

} // namespace archive
