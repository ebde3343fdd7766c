// The restore plan for another company: every record of the backup created
// there, but the name-list records it already has.
#include <algorithm>

#include "compare/RecordCanon.h"
#include "restore/RestorePlanParts.h"
#include "restore/RestoreRules.h"

namespace restore::planning {

using archive::Value;

namespace {

const char* const kTransactionTypes[] = {
    "Invoice",       "Bill",     "BillPayment",   "CreditMemo",   "Deposit",      "Estimate", "JournalEntry", "Payment",
    "PurchaseOrder", "Purchase", "RefundReceipt", "SalesReceipt", "TimeActivity", "Transfer", "VendorCredit"};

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

} // namespace

PlanResult PlanOtherCompany(archive::RecordSource& backup, archive::RecordSource& company, const PlanOptions& options,
                            RestorePlan& plan, std::set<std::string>& heldTypes, std::string& error)
{
    bool any = false;
    if (!HasTransactions(company, any, error))
        return PlanResult::Failed;
    if (any && !options.force) {
        error = "the company " + plan.target +
                " already has transactions: a restore into another company is meant for an empty one "
                "(--force restores into it all the same)";
        return PlanResult::Refused;
    }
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
            return PlanResult::Failed;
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
            return PlanResult::Failed;
    }
    return PlanResult::Done;
}

} // namespace restore::planning
