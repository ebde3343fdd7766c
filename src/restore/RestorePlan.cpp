#include "restore/RestorePlan.h"

#include <algorithm>

namespace restore {

using archive::Value;

namespace {

const Action kActions[] = {Action::Create, Action::Update, Action::Reactivate,
                           Action::Remove, Action::None,   Action::Impossible};

std::string Leaf(const Value& value)
{
    if (value.IsNull())
        return "(none)";
    if (value.IsObject() || value.IsArray())
        return archive::ToJson(value);
    return value.text();
}

Value Text(const std::string& text)
{
    return Value::String(text);
}

std::string Member(const Value& object, const char* name)
{
    const Value* value = object.Find(name);
    return value ? value->text() : std::string();
}

bool Flag(const Value& object, const char* name)
{
    const Value* value = object.Find(name);
    return value && value->boolean();
}

// A plain member of a plan or of its item by its name in the JSON form: the
// writer and the reader go through the same lists, so they cannot drift
// apart.
template <typename Owner> struct Field {
    const char* name;
    std::string Owner::*text; // or else
    bool Owner::*flag;
    bool whenSet; // written only when not empty, or true
};

constexpr bool kWhenSet = true;

template <typename Owner>
constexpr Field<Owner> TextField(const char* name, std::string Owner::*text, bool whenSet = false)
{
    return {name, text, nullptr, whenSet};
}

template <typename Owner> constexpr Field<Owner> FlagField(const char* name, bool Owner::*flag, bool whenSet = false)
{
    return {name, nullptr, flag, whenSet};
}

constexpr Field<RestorePlan> kPlanFields[] = {
    TextField("backup", &RestorePlan::backup),
    TextField("backupCompany", &RestorePlan::backupCompany),
    TextField("backupTime", &RestorePlan::backupTime),
    TextField("target", &RestorePlan::target),
    FlagField("otherCompany", &RestorePlan::otherCompany),
    TextField("closingDate", &RestorePlan::closingDate),
    FlagField("allowClosedPeriod", &RestorePlan::allowClosedPeriod),
    FlagField("removeAdded", &RestorePlan::removeAdded),
};

// An item's members in the order written: its names, then its action, ...
constexpr Field<PlanItem> kItemNames[] = {TextField("entity", &PlanItem::entity), TextField("id", &PlanItem::id)};
// ... these, then its member changes, ...
constexpr Field<PlanItem> kItemDetails[] = {
    TextField("reason", &PlanItem::reason),
    TextField("label", &PlanItem::label, kWhenSet),
    FlagField("closedPeriod", &PlanItem::closedPeriod, kWhenSet),
    TextField("matchedId", &PlanItem::matchedId, kWhenSet),
    FlagField("fullUpdate", &PlanItem::fullUpdate, kWhenSet),
    FlagField("ofNewRecord", &PlanItem::ofNewRecord, kWhenSet),
};
// ... and in the full form these and its body.
constexpr Field<PlanItem> kItemCarried[] = {TextField("syncToken", &PlanItem::syncToken),
                                            TextField("attachmentFile", &PlanItem::attachmentFile)};

template <typename Owner, size_t N> void WriteFields(const Owner& owner, const Field<Owner> (&fields)[N], Value& object)
{
    for (const Field<Owner>& field : fields) {
        if (field.text && (!field.whenSet || !(owner.*field.text).empty()))
            object.Add(field.name, Text(owner.*field.text));
        else if (field.flag && (!field.whenSet || owner.*field.flag))
            object.Add(field.name, Value::Bool(owner.*field.flag));
    }
}

template <typename Owner, size_t N> void ReadFields(const Value& object, const Field<Owner> (&fields)[N], Owner& owner)
{
    for (const Field<Owner>& field : fields)
        if (field.text)
            owner.*field.text = Member(object, field.name);
        else
            owner.*field.flag = Flag(object, field.name);
}

std::string Heading(const PlanItem& item)
{
    std::string text = item.entity + " " + item.id;
    if (!item.label.empty())
        text += " (" + item.label + ")";
    return text;
}

} // namespace

const char* ActionText(Action action)
{
    switch (action) {
    case Action::Create:
        return "create";
    case Action::Update:
        return "update";
    case Action::Reactivate:
        return "reactivate";
    case Action::Remove:
        return "remove";
    case Action::None:
        return "none";
    case Action::Impossible:
        return "impossible";
    }
    return "none";
}

bool ActionFromText(const std::string& text, Action& action)
{
    for (Action candidate : kActions)
        if (text == ActionText(candidate)) {
            action = candidate;
            return true;
        }
    return false;
}

int RestorePlan::Count(Action action) const
{
    return static_cast<int>(
        std::count_if(items.begin(), items.end(), [action](const PlanItem& item) { return item.action == action; }));
}

std::string RestorePlan::BackupKey() const
{
    return backupCompany + "@" + backupTime;
}

std::string PlanText(const RestorePlan& plan)
{
    std::string text = "Restore plan: backup of company " + plan.backupCompany + " taken " + plan.backupTime + "\n";
    text += plan.otherCompany ? "into another company: " + plan.target + "\n" : "into the same company\n";
    if (!plan.closingDate.empty())
        text += "Closing date: " + plan.closingDate +
                (plan.allowClosedPeriod ? " (changes on or before it are allowed)\n" : "\n");
    text += "\n";
    const struct {
        Action action;
        const char* words;
    } counts[] = {
        {Action::Create, "to create"}, {Action::Update, "to update"},      {Action::Reactivate, "to make active again"},
        {Action::Remove, "to remove"}, {Action::None, "left as they are"}, {Action::Impossible, "cannot be restored"}};
    for (const auto& count : counts)
        text += "  " + std::to_string(plan.Count(count.action)) + " " + count.words + "\n";

    for (const PlanItem& item : plan.items) {
        if (item.action == Action::None && item.matchedId.empty())
            continue;
        text += "\n" + std::string(ActionText(item.action)) + ": " + Heading(item);
        if (item.closedPeriod)
            text += " [closed period]";
        text += "\n";
        if (!item.reason.empty())
            text += "  " + item.reason + "\n";
        for (const compare::MemberChange& change : item.members)
            text += "  " + change.path + ": " + Leaf(change.newer) + " -> " + Leaf(change.older) + "\n";
    }
    if (!plan.notes.empty()) {
        text += "\nNot restored:\n";
        for (const std::string& note : plan.notes)
            text += "  " + note + "\n";
    }
    return text;
}

std::string PlanJson(const RestorePlan& plan, bool full)
{
    Value root = Value::Object();
    WriteFields(plan, kPlanFields, root);
    Value counts = Value::Object();
    for (Action action : kActions)
        counts.Add(ActionText(action), Value::Number(std::to_string(plan.Count(action))));
    root.Add("counts", std::move(counts));
    Value notes = Value::Array();
    for (const std::string& note : plan.notes)
        notes.Push(Text(note));
    root.Add("notes", std::move(notes));
    Value items = Value::Array();
    for (const PlanItem& item : plan.items) {
        Value one = Value::Object();
        WriteFields(item, kItemNames, one);
        one.Add("action", Text(ActionText(item.action)));
        WriteFields(item, kItemDetails, one);
        if (!item.members.empty()) {
            Value members = Value::Array();
            for (const compare::MemberChange& change : item.members) {
                Value member = Value::Object();
                member.Add("path", Text(change.path));
                member.Add("backup", change.older);
                member.Add("company", change.newer);
                members.Push(std::move(member));
            }
            one.Add("members", std::move(members));
        }
        if (full) {
            WriteFields(item, kItemCarried, one);
            one.Add("body", item.body);
        }
        items.Push(std::move(one));
    }
    root.Add("items", std::move(items));
    return archive::ToJson(root);
}

bool PlanFromJson(const std::string& text, RestorePlan& plan, std::string& error)
{
    Value root;
    if (!archive::FromJson(text, root, error))
        return false;
    const Value* items = root.IsObject() ? root.Find("items") : nullptr;
    if (!items || !items->IsArray()) {
        error = "the plan has no list of records";
        return false;
    }
    plan = RestorePlan();
    ReadFields(root, kPlanFields, plan);
    if (const Value* notes = root.Find("notes"))
        for (const Value& note : notes->items())
            plan.notes.push_back(note.text());
    for (const Value& one : items->items()) {
        PlanItem item;
        ReadFields(one, kItemNames, item);
        if (!ActionFromText(Member(one, "action"), item.action)) {
            error = "a record of the plan has no known action";
            return false;
        }
        ReadFields(one, kItemDetails, item);
        ReadFields(one, kItemCarried, item);
        if (const Value* body = one.Find("body"))
            item.body = *body;
        if (const Value* members = one.Find("members"))
            for (const Value& member : members->items()) {
                compare::MemberChange change;
                change.path = Member(member, "path");
                if (const Value* older = member.Find("backup"))
                    change.older = *older;
                if (const Value* newer = member.Find("company"))
                    change.newer = *newer;
                item.members.push_back(std::move(change));
            }
        plan.items.push_back(std::move(item));
    }
    return true;
}

} // namespace restore
