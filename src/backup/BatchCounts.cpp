#include "backup/BatchCounts.h"

#include <cstdlib>

#include "archive/RecordValue.h"

std::string BatchQueriesJson(const std::vector<wxString>& queries)
{
    archive::Value items = archive::Value::Array();
    for (size_t i = 0; i < queries.size(); ++i) {
        archive::Value item = archive::Value::Object();
        item.Add("bId", archive::Value::String(std::to_string(i + 1)));
        item.Add("Query", archive::Value::String(queries[i].utf8_string()));
        items.Push(std::move(item));
    }
    archive::Value root = archive::Value::Object();
    root.Add("BatchItemRequest", std::move(items));
    return archive::ToJson(root);
}

bool ReadBatchCounts(const std::string& json, size_t queries, std::vector<int>& counts, std::string& error)
{
    archive::Value root;
    if (!archive::FromJson(json, root, error))
        return false;
    const archive::Value* items = root.Find("BatchItemResponse");
    if (!items || !items->IsArray()) {
        error = "the answer to the batch request holds no BatchItemResponse";
        return false;
    }
    counts.assign(queries, -1);
    for (const archive::Value& item : items->items()) {
        const archive::Value* id = item.Find("bId");
        const archive::Value* response = item.Find("QueryResponse");
        const archive::Value* total = response ? response->Find("totalCount") : nullptr;
        if (!id || !total)
            continue;
        char* end = nullptr;
        const std::string place = id->text();
        const unsigned long at = std::strtoul(place.c_str(), &end, 10);
        const std::string count = total->text();
        char* countEnd = nullptr;
        const long value = std::strtol(count.c_str(), &countEnd, 10);
        if (place.empty() || *end || at < 1 || at > queries || count.empty() || *countEnd || value < 0)
            continue;
        counts[at - 1] = static_cast<int>(value);
    }
    return true;
}
