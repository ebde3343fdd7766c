#include "restore/RestorePlanner.h"

#include <algorithm>

#include "compare/RecordCanon.h"
#include "restore/RecordRefs.h"
#include "restore/RestoreOrder.h"
#include "restore/RestorePlanParts.h"
#include "restore/RestoreRules.h"

namespace restore {

using archive::Value;
using planning::Chosen;
using planning::ItemFor;
using planning::Key;

namespace {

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

// Records that refer to one that is neither in the company nor restored
// cannot be restored; that may in turn stop records referring to them.
// In the same company, the references to records this plan creates again,
// told in the reason: they follow the new Ids.
void NameLinksToNewIds(RestorePlan& plan, const std::set<Key>& gone)
{
    std::set<Key> created;
    for (const PlanItem& item : plan.items)
        if (item.action == Action::Create)
            created.insert({item.entity, item.id});
    for (PlanItem& item : plan.items) {
        if (item.action != Action::Create && item.action != Action::Update && item.action != Action::Reactivate)
            continue;
        std::set<std::string> follows;
        ForEachRef(item.entity, item.body, [&](const std::string& entity, const std::string& id, std::string&) {
            if (gone.count({entity, id}) && created.count({entity, id}))
                follows.insert(entity + " " + id);
            return false;
        });
        std::string names;
        for (const std::string& name : follows)
            names += (names.empty() ? "" : ", ") + name;
        if (!names.empty())
            item.reason += "; its link to " + names + " follows the new Id";
    }
}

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
    NameLinksToNewIds(plan, gone);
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
        const PlanResult result = planning::PlanOtherCompany(backup, company, options, plan, heldTypes, error);
        if (result != PlanResult::Done)
            return result;
    } else if (!planning::PlanSameCompany(backup, company, options, plan, gone, error)) {
        return PlanResult::Failed;
    }
    CheckReferences(plan, gone, heldTypes);
    DeactivateAfterwards(plan);
    OrderPlan(plan.items);
    AddNotes(backup, options, plan);
    return PlanResult::Done;
}

} // namespace restore
