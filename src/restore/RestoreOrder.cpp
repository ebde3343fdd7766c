#include "restore/RestoreOrder.h"

#include <algorithm>
#include <map>
#include <string>

#include "restore/RestoreRules.h"

namespace restore {

namespace {

std::string ParentOf(const PlanItem& item)
{
    const archive::Value* parent = item.body.IsObject() ? item.body.Find("ParentRef") : nullptr;
    if (!parent)
        return std::string();
    const archive::Value* value = parent->IsObject() ? parent->Find("value") : parent;
    return value ? value->text() : std::string();
}

// How many ancestors of its own kind an item has among the plan's items.
std::map<const PlanItem*, int> Depths(const std::vector<PlanItem>& items)
{
    std::map<std::pair<std::string, std::string>, const PlanItem*> byKey;
    for (const PlanItem& item : items)
        byKey[{item.entity, item.id}] = &item;
    std::map<const PlanItem*, int> depths;
    for (const PlanItem& item : items) {
        int depth = 0;
        const PlanItem* at = &item;
        // Bounded, so that a loop of parents in damaged data ends.
        while (depth <= static_cast<int>(items.size())) {
            const auto parent = byKey.find({at->entity, ParentOf(*at)});
            if (parent == byKey.end())
                break;
            at = parent->second;
            ++depth;
        }
        depths[&item] = depth;
    }
    return depths;
}

} // namespace

void OrderPlan(std::vector<PlanItem>& items)
{
    const std::map<const PlanItem*, int> depths = Depths(items);
    std::vector<std::pair<std::tuple<int, int, int>, PlanItem*>> keyed;
    for (PlanItem& item : items) {
        const bool removal = item.action == Action::Remove;
        const int rank = EntityRank(item.entity);
        // Removals go last, the most dependent first (a payment before its
        // invoice, a child before its parent).
        // Then what is done to records created here, once all that refers
        // to them is written.
        const int group = removal ? 2 : item.ofNewRecord ? 1 : 0;
        keyed.push_back({{group, removal ? -rank : rank, removal ? -depths.at(&item) : depths.at(&item)}, &item});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PlanItem> ordered;
    ordered.reserve(items.size());
    for (auto& entry : keyed)
        ordered.push_back(std::move(*entry.second));
    items = std::move(ordered);
}

void DropBackLinks(const std::string& entity, archive::Value& body)
{
    const int own = EntityRank(entity);
    auto clean = [own](archive::Value& holder) {
        archive::Value* links = holder.IsObject() ? holder.Find("LinkedTxn") : nullptr;
        if (!links || !links->IsArray())
            return;
        auto& list = links->items();
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [own](const archive::Value& link) {
                                      const archive::Value* type = link.IsObject() ? link.Find("TxnType") : nullptr;
                                      return type && EntityRank(type->text()) > own;
                                  }),
                   list.end());
        if (list.empty()) {
            auto& members = holder.members();
            members.erase(std::remove_if(members.begin(), members.end(),
                                         [](const archive::Value::Member& m) { return m.first == "LinkedTxn"; }),
                          members.end());
        }
    };
    clean(body);
    if (archive::Value* lines = body.IsObject() ? body.Find("Line") : nullptr)
        for (archive::Value& line : lines->items())
            clean(line);
}

} // namespace restore
