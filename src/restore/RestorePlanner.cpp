#include "restore/RestorePlanner.h"

#include <algorithm>

#include "compare/Comparison.h"
#include "compare/RecordCanon.h"
#include "restore/RecordRefs.h"
#include "restore/RestoreOrder.h"
#include "restore/RestoreRules.h"

namespace restore {

using archive::Value;

namespace {

using Key = std::pair<std::string, std::string>;

const char* const kTransactionTypes[] = {
    "Invoice",       "Bill",     "BillPayment",   "CreditMemo",   "Deposit",      "Estimate", "JournalEntry", "Payment",
    "PurchaseOrder", "Purchase", "RefundReceipt", "SalesReceipt", "TimeActivity", "Transfer", "VendorCredit"};

std::string Leaf(const Value* value)
{
    return value ? compare::NormalLeaf(compare::Unwrapped(*value)) : std::string();
}

std::string LabelOf(const Value& record)
{
    for (const char* name : {"DocNumber", "DisplayName", "FullyQualifiedName", "Name", "FileName"}) {
        const std::string text = Leaf(record.Find(name));
        if (!text.empty())
            return text;
    }
    return std::string();
}

// What makes a name-list record the same one in another company: its name,
// and for accounts its type too.
std::string MatchKey(const std::string& entity, const Value& record)
{
    std::string name = Leaf(record.Find("DisplayName"));
    if (name.empty())
        name = Leaf(record.Find("FullyQualifiedName"));
    if (name.empty())
        name = Leaf(record.Find("Name"));
    if (name.empty())
        return std::string();
    return entity == "Account" ? name + "\n" + Leaf(record.Find("AccountType")) : name;
}

bool Chosen(const PlanOptions& options, const std::string& entity)
{
    return options.entities.empty() ||
           std::find(options.entities.begin(), options.entities.end(), entity) != options.entities.end();
}

bool Selected(const PlanOptions& options, const std::string& entity, const std::string& id)
{
    if (!Chosen(options, entity))
        return false;
    const auto ids = options.ids.find(entity);
    return ids == options.ids.end() || ids->second.empty() || ids->second.count(id) != 0;
}

bool Holds(archive::RecordSource& source, const std::string& entity)
{
    const std::vector<std::string> entities = source.Entities();
    return std::find(entities.begin(), entities.end(), entity) != entities.end();
}

// The records of `entity` in `source` whose Ids are in `wanted`.
bool Load(archive::RecordSource& source, const std::string& entity, const std::set<std::string>& wanted,
          std::map<std::string, Value>& out, std::string& error)
{
    if (wanted.empty() || !Holds(source, entity))
        return true;
    return source.ForEach(
        entity,
        [&](const std::string& id, const Value& record) {
            if (wanted.count(id))
                out[id] = record;
            return out.size() < wanted.size();
        },
        error);
}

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

std::string UpdatedOn(const Value& record)
{
    const Value* time = archive::FindPath(record, "MetaData.LastUpdatedTime");
    return time ? time->text().substr(0, 10) : std::string();
}

void AddNotes(archive::RecordSource& backup, const PlanOptions& options, RestorePlan& plan)
{
    const std::vector<std::string>& formats = backup.Description().formats;
    if (std::none_of(formats.begin(), formats.end(), [](const std::string& f) { return f.rfind("json", 0) == 0; }))
        plan.notes.push_back("An XML backup holds every value as text: numbers and flags are written as the "
                             "text it holds");
    for (const std::string& entity : backup.Entities()) {
        const std::string reason = NotWritableReason(entity);
        if (!reason.empty() && Chosen(options, entity))
            plan.notes.push_back(entity + ": " + reason);
    }
    plan.notes.push_back("Read-only members: Id, SyncToken and MetaData are the service's own; balances and the "
                         "totals of transactions are computed by the service from the lines");
    plan.notes.push_back("Reconciliation status and bank-feed matches: the service's API does not let them be "
                         "written; reconcile again and match the bank feed again in QuickBooks Online");
}

// Attachables are created with their file, which must be in the backup.
void AttachFile(const PlanOptions& options, PlanItem& item)
{
    if (item.entity != "Attachable" || item.action != Action::Create)
        return;
    const std::string fileName = Leaf(item.body.Find("FileName"));
    if (fileName.empty())
        return; // a note
    item.attachmentFile = options.attachmentFile ? options.attachmentFile(item.id, fileName) : std::string();
    if (item.attachmentFile.empty()) {
        item.action = Action::Impossible;
        item.reason = "the backup holds no copy of its file " + fileName;
    }
}

// Records that refer to one that is neither in the company nor restored
// cannot be restored; that may in turn stop records referring to them.
void CheckReferences(RestorePlan& plan, const std::set<Key>& gone, const std::set<std::string>& heldTypes)
{
    for (bool changed = true; changed;) {
        changed = false;
        std::set<Key> restored;
        for (const PlanItem& item : plan.items)
            if (item.action == Action::Create || !item.matchedId.empty())
                restored.insert({item.entity, item.id});
        for (PlanItem& item : plan.items) {
            if (item.action != Action::Create && item.action != Action::Update && item.action != Action::Reactivate)
                continue;
            std::string missing;
            ForEachRef(item.entity, item.body, [&](const std::string& entity, const std::string& id, std::string&) {
                const Key key{entity, id};
                const bool unknown = plan.otherCompany ? heldTypes.count(entity) && !restored.count(key)
                                                       : gone.count(key) && !restored.count(key);
                if (unknown && missing.empty())
                    missing = entity + " " + id;
                return false;
            });
            if (missing.empty())
                continue;
            item.action = Action::Impossible;
            item.reason = "it refers to " + missing +
                          (plan.otherCompany ? ", which is not restored into the company"
                                             : ", which is gone from the company and is not restored");
            item.members.clear();
            changed = true;
        }
    }
}

PlanItem ItemFor(const std::string& entity, const std::string& id, const std::string& label)
{
    PlanItem item;
    item.entity = entity;
    item.id = id;
    item.label = label;
    return item;
}

void PlanCreate(const PlanOptions& options, const Value& record, PlanItem& item)
{
    const std::string notWritable = NotWritableReason(item.entity);
    if (!notWritable.empty()) {
        item.action = Action::Impossible;
        item.reason = notWritable;
        return;
    }
    item.action = Action::Create;
    item.body = WritableMembers(item.entity, record);
    DropBackLinks(item.entity, item.body);
    AttachFile(options, item);
}

// The service refuses a reference to an inactive name-list record: such a
// record is created active and made inactive once everything is written.
void DeactivateAfterwards(RestorePlan& plan)
{
    std::vector<PlanItem> after;
    for (PlanItem& item : plan.items) {
        Value* active = item.action == Action::Create && IsNameList(item.entity) ? item.body.Find("Active") : nullptr;
        if (!active || compare::NormalLeaf(*active) != "false")
            continue;
        *active = Value::Bool(true);
        PlanItem later = ItemFor(item.entity, item.id, item.label);
        later.action = Action::Update;
        later.ofNewRecord = true;
        later.reason = "created active, so that the records referring to it can be restored; made inactive again";
        later.body = Value::Object();
        later.body.Add("Active", Value::Bool(false));
        after.push_back(std::move(later));
    }
    for (PlanItem& item : after)
        plan.items.push_back(std::move(item));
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

bool HasTransactions(archive::RecordSource& company, bool& any, std::string& error)
{
    any = false;
    for (const char* entity : kTransactionTypes) {
        if (!Holds(company, entity))
            continue;
        if (!company.ForEach(
                entity,
                [&](const std::string&, const Value&) {
                    any = true;
                    return false;
                },
                error))
            return false;
        if (any)
            return true;
    }
    return true;
}

bool PlanOtherCompany(archive::RecordSource& backup, archive::RecordSource& company, const PlanOptions& options,
                      RestorePlan& plan, std::set<std::string>& heldTypes, std::string& error)
{
    for (const std::string& entity : backup.Entities()) {
        if (!Chosen(options, entity))
            continue;
        heldTypes.insert(entity);
        // The target's own records of a name list, by what matches them.
        std::map<std::string, std::string> theirs;
        if (IsNameList(entity) && Holds(company, entity) &&
            !company.ForEach(
                entity,
                [&](const std::string& id, const Value& record) {
                    const std::string key = MatchKey(entity, record);
                    if (!key.empty())
                        theirs.emplace(key, id);
                    return true;
                },
                error))
            return false;
        if (!backup.ForEach(
                entity,
                [&](const std::string& id, const Value& record) {
                    // Into another company, what changed lately is what the
                    // backup's record says was changed lately.
                    if (!Selected(options, entity, id) ||
                        (!options.changedSince.empty() && UpdatedOn(record) < options.changedSince))
                        return true;
                    PlanItem item = ItemFor(entity, id, LabelOf(record));
                    const auto match = theirs.find(MatchKey(entity, record));
                    if (match != theirs.end() && IsNameList(entity)) {
                        item.action = Action::None;
                        item.matchedId = match->second;
                        item.reason = "matched to the company's " + entity + " " + match->second + " of the same name";
                    } else {
                        PlanCreate(options, record, item);
                    }
                    plan.items.push_back(std::move(item));
                    return true;
                },
                error))
            return false;
    }
    return true;
}

} // namespace

PlanResult BuildPlan(archive::RecordSource& backup, archive::RecordSource& company, const PlanOptions& options,
                     RestorePlan& plan, std::string& error)
{
    plan = RestorePlan();
    const archive::SourceDescription& from = backup.Description();
    plan.backup = from.manifestPath;
    plan.backupCompany = from.companyID;
    plan.backupTime = from.time;
    plan.target = options.target.empty() ? from.companyID : options.target;
    plan.otherCompany = options.otherCompany;
    plan.allowClosedPeriod = options.allowClosedPeriod;
    plan.removeAdded = options.removeAdded;

    std::set<Key> gone;
    std::set<std::string> heldTypes;
    if (options.otherCompany) {
        bool any = false;
        if (!HasTransactions(company, any, error))
            return PlanResult::Failed;
        if (any && !options.force) {
            error = "the company " + plan.target +
                    " already has transactions: a restore into another company is meant for an empty one "
                    "(--force restores into it all the same)";
            return PlanResult::Refused;
        }
        if (!PlanOtherCompany(backup, company, options, plan, heldTypes, error))
            return PlanResult::Failed;
    } else {
        SameCompanyPlanner planner(backup, company, options, plan);
        if (!planner.Run(error))
            return PlanResult::Failed;
        gone = planner.Gone();
    }
    CheckReferences(plan, gone, heldTypes);
    DeactivateAfterwards(plan);
    OrderPlan(plan.items);
    AddNotes(backup, options, plan);
    return PlanResult::Done;
}

} // namespace restore
