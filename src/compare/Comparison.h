// Record-level comparison of two record sources: which records were added,
// changed, deactivated or deleted, and which of those touch a closed period.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "archive/RecordSource.h"
#include "compare/ClosedPeriodBalances.h"
#include "compare/RecordDiff.h"

namespace compare {

enum class ChangeKind { Added, Changed, Deactivated, Deleted };

// "added", "changed", "deactivated", "deleted"
const char* ChangeKindText(ChangeKind kind);

struct RecordChange {
    std::string entity;
    std::string id;
    ChangeKind kind = ChangeKind::Changed;
    // A transaction dated on or before the closing date, on either side.
    bool closedPeriod = false;
    // What a person knows the record by: its number or name; may be empty.
    std::string label;
    // The record's TxnDate (the newer one where both have it); may be empty.
    std::string txnDate;
    // Empty for added and deleted records.
    std::vector<MemberChange> members;
};

struct EntitySummary {
    std::string entity;
    int added = 0;
    int changed = 0;
    int deactivated = 0;
    int deleted = 0;
};

struct Comparison {
    archive::SourceDescription older;
    archive::SourceDescription newer;
    // "YYYY-MM-DD"; empty when neither side has one.
    std::string closingDate;
    // Every entity type compared, with its counts.
    std::vector<EntitySummary> summary;
    // Closed-period changes first, then by entity type in the run's order.
    std::vector<RecordChange> changes;
    // Two backups with general ledgers: the accounts whose postings in a
    // closed period moved, a change in a closed period each.
    std::vector<MovedBalance> movedBalances;

    bool AnyClosedPeriod() const;
    // Whether anything differs: a record or a closed period's balance.
    bool AnyChange() const { return !changes.empty() || !movedBalances.empty(); }
};

struct CompareOptions {
    // Only these entity types; empty means all.
    std::vector<std::string> entities;
    // Told each entity type as it starts; answers false to stop (cancel).
    std::function<bool(const std::string& entity, int index, int count)> progress;
    // Records of changed versions held at once before they are resolved
    // against the older source, in bytes of their canonical text: bounds
    // memory when very many records changed.
    size_t pendingBudget = 8u << 20;
};

enum class CompareResult { Done, Failed, Cancelled };

// `error` is one line for Failed.
CompareResult Compare(archive::RecordSource& older, archive::RecordSource& newer, const CompareOptions& options,
                      Comparison& out, std::string& error);

// The closing date a Preferences record states, or empty.
std::string ClosingDateOf(const archive::Value& preferences);

} // namespace compare
