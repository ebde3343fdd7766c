#include "backup/BatchCounts.h"

#include <cstdlib>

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

namespace {

// A whole number of its own, -1 otherwise.
long WholeNumber(const std::string& text)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return text.empty() || *end || value < 0 ? -1 : value;
}

} // namespace

bool ReadBatchAnswer(const std::string& json, size_t queries, archive::Value& root,
                     std::vector<const archive::Value*>& responses, std::string& error)
{
    if (!archive::FromJson(json, root, error))
        return false;
    const archive::Value* items = root.Find("BatchItemResponse");
    if (!items || !items->IsArray()) {
        error = "the answer to the batch request holds no BatchItemResponse";
        return false;
    }
    responses.assign(queries, nullptr);
    for (const archive::Value& item : items->items()) {
        const archive::Value* id = item.Find("bId");
        const archive::Value* response = item.Find("QueryResponse");
        const long at = id ? WholeNumber(id->text()) : -1;
        if (response && response->IsObject() && at >= 1 && static_cast<size_t>(at) <= queries)
            responses[static_cast<size_t>(at) - 1] = response;
    }
    return true;
}

int CountOf(const archive::Value* response)
{
    const archive::Value* total = response ? response->Find("totalCount") : nullptr;
    return total ? static_cast<int>(WholeNumber(total->text())) : -1;
}
