// The restore plan for the company the backup is of: the backup compared
// with the company now, record by record.
#include <algorithm>

#include "compare/Comparison.h"
#include "compare/RecordCanon.h"
#include "restore/RestoreOrder.h"
#include "restore/RestorePlanParts.h"
#include "restore/RestoreRules.h"

namespace restore::planning {

using archive::Value;

namespace {

// The top-level members an update writes: those the comparison found
// different, as the backup has them. A member the company has and the backup
// has not cannot be taken away by a sparse update: then the whole record is
// written (`full`), which clears what it leaves out.
Value UpdateBody(const std::string& entity, const Value& backupRecord,
                 const std::vector<compare::MemberChange>& members, bool& full)
{
    const Value writable = WritableMembers(entity, backupRecord);
    std::set<std::string> names;
    for (const compare::MemberChange& change : members)
        names.insert(change.path.substr(0, change.path.find_first_of(".[")));
    names.erase("");
    // An Attachable update is sent whole, or the service blanks its file name.
    full = entity == "Attachable" && !names.empty();
    for (const std::string& name : names)
        if (!backupRecord.Find(name) && !IsReadOnlyMember(entity, name))
            full = true;
    if (full)
        return writable;
    Value body = Value::Object();
    for (const Value::Member& member : writable.members())
        if (names.count(member.first))
            body.Add(member.first, member.second);
    return body;
}

class SameCompanyPlanner {
public:
    SameCompanyPlanner(archive::RecordSource& backup, archive::RecordSource& company, const PlanOptions& options,
                       RestorePlan& plan)
        : backup(backup), company(company), options(options), plan(plan)
    {
    }

    bool Run(std::string& error)
    {
        // Every entity type, whatever is selected: a selected record may
        // refer to one of another type that is gone from the company.
        compare::CompareOptions compareOptions;
        compare::Comparison comparison;
        if (compare::Compare(backup, company, compareOptions, comparison, error) != compare::CompareResult::Done)
            return false;
        plan.closingDate = comparison.closingDate;

        std::map<std::string, std::set<std::string>> fromBackup, fromCompany;
        std::set<Key> changed;
        for (const compare::RecordChange& change : comparison.changes) {
            changed.insert({change.entity, change.id});
            if (change.kind == compare::ChangeKind::Deleted)
                gone.insert({change.entity, change.id});
            if (!Selected(options, change.entity, change.id))
                continue;
            if (change.kind == compare::ChangeKind::Added && !options.removeAdded)
                continue;
            if (change.kind != compare::ChangeKind::Added)
                fromBackup[change.entity].insert(change.id);
            if (change.kind != compare::ChangeKind::Deleted)
                fromCompany[change.entity].insert(change.id);
            wanted.push_back(&change);
        }
        // Records asked for by Id that are the same as in the backup.
        for (const auto& ids : options.ids)
            for (const std::string& id : ids.second)
                if (Chosen(options, ids.first) && !changed.count({ids.first, id}))
                    fromBackup[ids.first].insert(id);

        std::map<Key, Value> backupRecords, companyRecords;
        if (!LoadAll(backup, fromBackup, backupRecords, error) || !LoadAll(company, fromCompany, companyRecords, error))
            return false;

        for (const compare::RecordChange* change : wanted) {
            const Key key{change->entity, change->id};
            const auto now = companyRecords.find(key);
            if (!options.changedSince.empty() && change->kind != compare::ChangeKind::Deleted &&
                (now == companyRecords.end() || UpdatedOn(now->second) < options.changedSince))
                continue;
            const auto then = backupRecords.find(key);
            PlanItem item = ItemFor(change->entity, change->id, change->label);
            item.closedPeriod = change->closedPeriod;
            if (now != companyRecords.end())
                item.syncToken = Leaf(now->second.Find("SyncToken"));
            Plan(*change, then == backupRecords.end() ? nullptr : &then->second, item);
            if (item.closedPeriod && !options.allowClosedPeriod && item.action != Action::None) {
                item.action = Action::Impossible;
                item.reason = "it is dated on or before the closing date " + plan.closingDate +
                              "; --allow-closed-period restores it";
                item.body = Value();
            }
            // A record whose only differences are what the service computes
            // (a balance that followed other changes) is no change to restore,
            // unless it was asked for by Id.
            const auto asked = options.ids.find(item.entity);
            const bool named = asked != options.ids.end() && asked->second.count(item.id);
            if (item.action == Action::None && item.matchedId.empty() && !named)
                continue;
            plan.items.push_back(std::move(item));
        }
        for (const auto& ids : options.ids)
            for (const std::string& id : ids.second) {
                if (!Chosen(options, ids.first) || changed.count({ids.first, id}))
                    continue;
                const auto found = backupRecords.find({ids.first, id});
                PlanItem item = ItemFor(ids.first, id, found == backupRecords.end() ? "" : LabelOf(found->second));
                item.action = found == backupRecords.end() ? Action::Impossible : Action::None;
                item.reason = found == backupRecords.end() ? "the backup has no such record"
                                                           : "the company has it as the backup does";
                plan.items.push_back(std::move(item));
            }
        return true;
    }

    const std::set<Key>& Gone() const { return gone; }

private:
    bool LoadAll(archive::RecordSource& source, const std::map<std::string, std::set<std::string>>& ids,
                 std::map<Key, Value>& out, std::string& error)
    {
        for (const auto& entity : ids) {
            std::map<std::string, Value> records;
            if (!Load(source, entity.first, entity.second, records, error))
                return false;
            for (auto& record : records)
                out[{entity.first, record.first}] = std::move(record.second);
        }
        return true;
    }

    void Plan(const compare::RecordChange& change, const Value* backupRecord, PlanItem& item)
    {
        const std::string notWritable = NotWritableReason(item.entity);
        switch (change.kind) {
        case compare::ChangeKind::Deleted:
            if (backupRecord)
                PlanCreate(options, *backupRecord, item);
            if (item.action == Action::Create)
                item.reason = "gone from the company: created again with a new Id";
            return;
        case compare::ChangeKind::Added:
            item.action = notWritable.empty() ? Action::Remove : Action::Impossible;
            item.reason = !notWritable.empty()      ? notWritable
                          : IsNameList(item.entity) ? "not in the backup: made inactive"
                                                    : "not in the backup: deleted";
            return;
        case compare::ChangeKind::Changed:
        case compare::ChangeKind::Deactivated:
            break;
        }
        item.members = change.members;
        if (!notWritable.empty() || !backupRecord) {
            item.action = Action::Impossible;
            item.reason = notWritable.empty() ? "the backup's record cannot be read" : notWritable;
            return;
        }
        item.body = UpdateBody(item.entity, *backupRecord, change.members, item.fullUpdate);
        if (change.kind == compare::ChangeKind::Deactivated) {
            item.action = Action::Reactivate;
            if (Value* active = item.body.Find("Active"))
                *active = Value::Bool(true);
            else
                item.body.Add("Active", Value::Bool(true));
            item.reason = "inactive in the company: made active again";
        } else if (item.body.members().empty()) {
            item.action = Action::None;
            item.reason = "only members the service sets itself differ";
            item.body = Value();
            return;
        } else {
            item.action = Action::Update;
            item.reason = "changed in the company: the backup's members are written back";
        }
        DropBackLinks(item.entity, item.body);
        if (item.fullUpdate)
            item.reason += " (the whole record, so that what the backup has not is cleared)";
    }

    archive::RecordSource& backup;
    archive::RecordSource& company;
    const PlanOptions& options;
    RestorePlan& plan;
    std::vector<const compare::RecordChange*> wanted;
    std::set<Key> gone;
};

} // namespace

bool PlanSameCompany(archive::RecordSource& backup, archive::RecordSource& company, const PlanOptions& options,
                     RestorePlan& plan, std::set<Key>& gone, std::string& error)
{
    SameCompanyPlanner planner(backup, company, options, plan);
    if (!planner.Run(error))
        return false;
    gone = planner.Gone();
    return true;
}

} // namespace restore::planning
