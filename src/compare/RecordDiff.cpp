#include "compare/RecordDiff.h"

#include <map>

#include "compare/RecordCanon.h"

namespace compare {

using archive::Value;

namespace {

const Value kAbsent;

std::string Join(const std::string& path, const std::string& name)
{
    return path.empty() ? name : path + "." + name;
}

std::string At(const std::string& path, size_t position)
{
    return path + "[" + std::to_string(position + 1) + "]";
}

// The Id of an item that is an object with one, else empty.
std::string ItemId(const Value& item)
{
    const Value& v = Unwrapped(item);
    if (!v.IsObject())
        return std::string();
    const Value* id = v.Find("Id");
    return id ? NormalLeaf(Unwrapped(*id)) : std::string();
}

void Diff(const Value& older, const Value& newer, const std::string& path, bool top, std::vector<MemberChange>& out);

// XML does not tell a one-item list from a single element: a single value
// meets a list as a list of one.
std::vector<const Value*> Items(const Value& value)
{
    std::vector<const Value*> items;
    if (value.IsArray())
        for (const Value& item : value.items())
            items.push_back(&item);
    else if (!value.IsNull())
        items.push_back(&value);
    return items;
}

void DiffPositional(const std::vector<const Value*>& before, const std::vector<size_t>& beforeAt,
                    const std::vector<const Value*>& after, const std::vector<size_t>& afterAt, const std::string& path,
                    std::vector<MemberChange>& out)
{
    const size_t common = std::min(beforeAt.size(), afterAt.size());
    for (size_t i = 0; i < common; ++i)
        Diff(*before[beforeAt[i]], *after[afterAt[i]], At(path, afterAt[i]), false, out);
    for (size_t i = common; i < afterAt.size(); ++i)
        out.push_back(MemberChange{At(path, afterAt[i]), Value(), *after[afterAt[i]]});
    for (size_t i = common; i < beforeAt.size(); ++i)
        out.push_back(MemberChange{At(path, beforeAt[i]), *before[beforeAt[i]], Value()});
}

// Items with an Id meet the item with the same Id; the others (a subtotal
// line, say) meet each other in their order.
void DiffArrays(const Value& older, const Value& newer, const std::string& path, std::vector<MemberChange>& out)
{
    const std::vector<const Value*> before = Items(older), after = Items(newer);
    std::map<std::string, size_t> beforeById;
    std::vector<size_t> beforeWithout, afterWithout, all;
    bool unique = true;
    for (size_t i = 0; i < before.size(); ++i) {
        const std::string id = ItemId(*before[i]);
        if (id.empty())
            beforeWithout.push_back(i);
        else
            unique = beforeById.emplace(id, i).second && unique;
    }
    if (!unique || beforeById.empty()) {
        std::vector<size_t> beforeAll(before.size()), afterAll(after.size());
        for (size_t i = 0; i < before.size(); ++i)
            beforeAll[i] = i;
        for (size_t i = 0; i < after.size(); ++i)
            afterAll[i] = i;
        DiffPositional(before, beforeAll, after, afterAll, path, out);
        return;
    }
    std::vector<bool> matched(before.size(), false);
    for (size_t i = 0; i < after.size(); ++i) {
        const std::string id = ItemId(*after[i]);
        if (id.empty()) {
            afterWithout.push_back(i);
            continue;
        }
        const auto found = beforeById.find(id);
        if (found == beforeById.end() || matched[found->second]) {
            out.push_back(MemberChange{At(path, i), Value(), *after[i]});
            continue;
        }
        matched[found->second] = true;
        Diff(*before[found->second], *after[i], At(path, i), false, out);
    }
    for (size_t i = 0; i < before.size(); ++i)
        if (!matched[i] && !ItemId(*before[i]).empty())
            out.push_back(MemberChange{At(path, i), *before[i], Value()});
    DiffPositional(before, beforeWithout, after, afterWithout, path, out);
}

void DiffObjects(const Value& older, const Value& newer, const std::string& path, bool top,
                 std::vector<MemberChange>& out)
{
    auto member = [](const Value& object, const std::string& name) -> const Value& {
        const Value* found = object.IsObject() ? object.Find(name) : nullptr;
        return found ? *found : kAbsent;
    };
    auto visit = [&](const std::string& name) {
        if (top && IgnoredTopMember(name))
            return;
        const Value& before = member(older, name);
        const Value& after = member(newer, name);
        if (top && name == "MetaData" && before.IsObject() && after.IsObject()) {
            for (const Value::Member& inner : after.members())
                if (!IgnoredMetaMember(inner.first))
                    Diff(member(before, inner.first), inner.second, Join(Join(path, name), inner.first), false, out);
            for (const Value::Member& inner : before.members())
                if (!IgnoredMetaMember(inner.first) && !after.Find(inner.first))
                    Diff(inner.second, kAbsent, Join(Join(path, name), inner.first), false, out);
            return;
        }
        Diff(before, after, Join(path, name), false, out);
    };
    if (newer.IsObject())
        for (const Value::Member& m : newer.members())
            visit(m.first);
    if (older.IsObject())
        for (const Value::Member& m : older.members())
            if (!newer.IsObject() || !newer.Find(m.first))
                visit(m.first);
}

void Diff(const Value& olderIn, const Value& newerIn, const std::string& path, bool top, std::vector<MemberChange>& out)
{
    if (!top && ValueDigest(olderIn) == ValueDigest(newerIn))
        return;
    // Lists are compared as lists even where one side holds a single item.
    if (olderIn.IsArray() || newerIn.IsArray()) {
        DiffArrays(olderIn, newerIn, path, out);
        return;
    }
    const Value& older = Unwrapped(olderIn);
    const Value& newer = Unwrapped(newerIn);
    if ((older.IsObject() && newer.IsObject()) || top) {
        DiffObjects(older, newer, path, top, out);
        return;
    }
    out.push_back(MemberChange{path, older, newer});
}

} // namespace

std::vector<MemberChange> DiffRecords(const Value& older, const Value& newer)
{
    std::vector<MemberChange> out;
    Diff(older, newer, std::string(), true, out);
    return out;
}

} // namespace compare
