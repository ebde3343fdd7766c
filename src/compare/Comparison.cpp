#include "compare/Comparison.h"

#include <algorithm>
#include <unordered_map>

#include "compare/RecordCanon.h"

namespace compare {

using archive::RecordSource;
using archive::Value;

const char* ChangeKindText(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Added:
        return "added";
    case ChangeKind::Changed:
        return "changed";
    case ChangeKind::Deactivated:
        return "deactivated";
    case ChangeKind::Deleted:
        return "deleted";
    }
    return "changed";
}

bool Comparison::AnyClosedPeriod() const
{
    return !movedBalances.empty() ||
           std::any_of(changes.begin(), changes.end(), [](const RecordChange& c) { return c.closedPeriod; });
}

namespace {

std::string LeafText(const Value* value)
{
    return value ? NormalLeaf(Unwrapped(*value)) : std::string();
}

std::string LabelOf(const Value& record)
{
    for (const char* name : {"DocNumber", "DisplayName", "FullyQualifiedName", "Name", "CompanyName"}) {
        const std::string text = LeafText(record.Find(name));
        if (!text.empty())
            return text;
    }
    return std::string();
}

bool Inactive(const Value& record)
{
    const Value* active = record.Find("Active");
    return active && LeafText(active) == "false";
}

// What the index keeps of an older record: enough to tell it unchanged and
// to report it deleted, never the record itself.
struct IndexEntry {
    std::uint64_t digest = 0;
    std::string label;
    std::string txnDate;
    bool active = true;
    bool seen = false;
};

// Ids sort as numbers where they are numbers, as the service counts them.
bool IdBefore(const std::string& a, const std::string& b)
{
    if (a.size() != b.size() && std::all_of(a.begin(), a.end(), ::isdigit) &&
        std::all_of(b.begin(), b.end(), ::isdigit))
        return a.size() < b.size();
    return a < b;
}

class EntityComparison {
public:
    EntityComparison(const std::string& entity, RecordSource& older, RecordSource& newer, const CompareOptions& options,
                     const std::string& closingDate)
        : entity(entity), older(older), newer(newer), options(options), closingDate(closingDate)
    {
    }

    bool Run(std::vector<RecordChange>& changes, EntitySummary& summary, std::string& error)
    {
        if (!older.ForEach(
                entity, [this](const std::string& id, const Value& record) { return Index(id, record); }, error))
            return false;
        if (!newer.ForEach(
                entity, [this, &error](const std::string& id, const Value& record) { return Meet(id, record, error); },
                error))
            return false;
        if (!error.empty() || !Resolve(error))
            return false;
        for (auto& entry : index)
            if (!entry.second.seen) {
                RecordChange change = Change(entry.first, ChangeKind::Deleted, entry.second.label);
                change.txnDate = entry.second.txnDate;
                change.closedPeriod = InClosedPeriod(entry.second.txnDate);
                found.push_back(std::move(change));
            }
        std::sort(found.begin(), found.end(),
                  [](const RecordChange& a, const RecordChange& b) { return IdBefore(a.id, b.id); });
        summary.entity = entity;
        for (RecordChange& change : found) {
            switch (change.kind) {
            case ChangeKind::Added:
                ++summary.added;
                break;
            case ChangeKind::Changed:
                ++summary.changed;
                break;
            case ChangeKind::Deactivated:
                ++summary.deactivated;
                break;
            case ChangeKind::Deleted:
                ++summary.deleted;
                break;
            }
            changes.push_back(std::move(change));
        }
        return true;
    }

private:
    bool InClosedPeriod(const std::string& txnDate) const
    {
        return !closingDate.empty() && !txnDate.empty() && txnDate <= closingDate;
    }

    RecordChange Change(const std::string& id, ChangeKind kind, const std::string& label) const
    {
        RecordChange change;
        change.entity = entity;
        change.id = id;
        change.kind = kind;
        change.label = label;
        return change;
    }

    bool Index(const std::string& id, const Value& record)
    {
        IndexEntry entry;
        size_t bytes = 0;
        entry.digest = RecordDigest(record, bytes);
        entry.label = LabelOf(record);
        entry.txnDate = LeafText(record.Find("TxnDate"));
        entry.active = !Inactive(record);
        index[id] = std::move(entry);
        return true;
    }

    bool Meet(const std::string& id, const Value& record, std::string& error)
    {
        size_t bytes = 0;
        const std::uint64_t digest = RecordDigest(record, bytes);
        const auto found = index.find(id);
        if (found == index.end()) {
            RecordChange change = Change(id, ChangeKind::Added, LabelOf(record));
            change.txnDate = LeafText(record.Find("TxnDate"));
            change.closedPeriod = InClosedPeriod(change.txnDate);
            this->found.push_back(std::move(change));
            return true;
        }
        found->second.seen = true;
        if (found->second.digest == digest)
            return true;
        pendingBytes += bytes;
        pending.emplace(id, record);
        if (pendingBytes > options.pendingBudget)
            return Resolve(error);
        return true;
    }

    // The changed records held so far meet their older versions.
    bool Resolve(std::string& error)
    {
        if (pending.empty())
            return true;
        const bool read = older.ForEach(
            entity,
            [this](const std::string& id, const Value& before) {
                const auto at = pending.find(id);
                if (at == pending.end())
                    return true;
                Settle(id, before, at->second);
                pending.erase(at);
                return !pending.empty();
            },
            error);
        pending.clear();
        pendingBytes = 0;
        return read;
    }

    void Settle(const std::string& id, const Value& before, const Value& after)
    {
        const IndexEntry& entry = index[id];
        const ChangeKind kind = entry.active && Inactive(after) ? ChangeKind::Deactivated : ChangeKind::Changed;
        RecordChange change = Change(id, kind, LabelOf(after));
        const std::string newDate = LeafText(after.Find("TxnDate"));
        change.txnDate = newDate.empty() ? entry.txnDate : newDate;
        change.closedPeriod =
            kind != ChangeKind::Deactivated && (InClosedPeriod(entry.txnDate) || InClosedPeriod(newDate));
        change.members = DiffRecords(before, after);
        found.push_back(std::move(change));
    }

    const std::string& entity;
    RecordSource& older;
    RecordSource& newer;
    const CompareOptions& options;
    const std::string& closingDate;
    std::unordered_map<std::string, IndexEntry> index;
    std::unordered_map<std::string, Value> pending;
    size_t pendingBytes = 0;
    std::vector<RecordChange> found;
};

// The Preferences record of a source, when it has one.
bool ReadPreferences(RecordSource& source, Value& preferences, std::string& error)
{
    const std::vector<std::string> entities = source.Entities();
    if (std::find(entities.begin(), entities.end(), "Preferences") == entities.end())
        return true;
    return source.ForEach(
        "Preferences",
        [&](const std::string&, const Value& record) {
            preferences = record;
            return false;
        },
        error);
}

} // namespace

std::string ClosingDateOf(const Value& preferences)
{
    const Value* date = archive::FindPath(preferences, "AccountingInfoPrefs.BookCloseDate");
    return date ? LeafText(date) : std::string();
}

CompareResult Compare(RecordSource& older, RecordSource& newer, const CompareOptions& options, Comparison& out,
                      std::string& error)
{
    out = Comparison();
    out.older = older.Description();
    out.newer = newer.Description();

    Value newerPreferences, olderPreferences;
    if (!ReadPreferences(newer, newerPreferences, error) || !ReadPreferences(older, olderPreferences, error))
        return CompareResult::Failed;
    out.closingDate = ClosingDateOf(newerPreferences);
    if (out.closingDate.empty())
        out.closingDate = ClosingDateOf(olderPreferences);

    std::vector<std::string> entities = newer.Entities();
    for (const std::string& name : older.Entities())
        if (std::find(entities.begin(), entities.end(), name) == entities.end())
            entities.push_back(name);
    if (!options.entities.empty()) {
        std::vector<std::string> chosen;
        for (const std::string& name : entities)
            if (std::find(options.entities.begin(), options.entities.end(), name) != options.entities.end())
                chosen.push_back(name);
        entities = chosen;
    }

    for (size_t i = 0; i < entities.size(); ++i) {
        if (options.progress && !options.progress(entities[i], static_cast<int>(i), static_cast<int>(entities.size())))
            return CompareResult::Cancelled;
        EntitySummary summary;
        EntityComparison comparison(entities[i], older, newer, options, out.closingDate);
        if (!comparison.Run(out.changes, summary, error))
            return CompareResult::Failed;
        out.summary.push_back(summary);
    }
    std::stable_sort(out.changes.begin(), out.changes.end(),
                     [](const RecordChange& a, const RecordChange& b) { return a.closedPeriod && !b.closedPeriod; });
    return CompareResult::Done;
}

} // namespace compare
