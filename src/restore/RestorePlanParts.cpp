#include "restore/RestorePlanParts.h"

#include <algorithm>

#include "compare/RecordCanon.h"
#include "restore/RestoreOrder.h"
#include "restore/RestoreRules.h"

namespace restore::planning {

using archive::Value;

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

std::string UpdatedOn(const Value& record)
{
    const Value* time = archive::FindPath(record, "MetaData.LastUpdatedTime");
    return time ? time->text().substr(0, 10) : std::string();
}

namespace {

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

} // namespace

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

} // namespace restore::planning
