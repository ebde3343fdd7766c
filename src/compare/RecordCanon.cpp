#include "compare/RecordCanon.h"

#include <algorithm>
#include <vector>

namespace compare {

using archive::Value;

namespace {

bool IsDecimal(const std::string& text)
{
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            digits = true;
        else if (text[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits && point;
}

void AppendCanonical(const Value& value, std::string& out, bool top)
{
    const Value& v = Unwrapped(value);
    switch (v.kind()) {
    case Value::Kind::Null:
        out += 'n';
        return;
    case Value::Kind::Bool:
    case Value::Kind::Number:
    case Value::Kind::String: {
        const std::string leaf = NormalLeaf(v);
        out += 's';
        out += std::to_string(leaf.size());
        out += ':';
        out += leaf;
        return;
    }
    case Value::Kind::Array:
        // XML has no empty list: an empty one is no member at all.
        if (v.items().empty()) {
            out += 'n';
            return;
        }
        out += '[';
        for (const Value& item : v.items())
            AppendCanonical(item, out, false);
        out += ']';
        return;
    case Value::Kind::Object: {
        std::vector<const Value::Member*> members;
        for (const Value::Member& member : v.members())
            if (!(top && IgnoredTopMember(member.first)))
                members.push_back(&member);
        std::sort(members.begin(), members.end(),
                  [](const Value::Member* a, const Value::Member* b) { return a->first < b->first; });
        // An empty element of XML is an empty object in JSON.
        if (members.empty()) {
            out += "s0:";
            return;
        }
        out += '{';
        std::string inner;
        for (const Value::Member* member : members) {
            inner.clear();
            if (top && member->first == "MetaData" && member->second.IsObject()) {
                Value meta = Value::Object();
                for (const Value::Member& m : member->second.members())
                    if (!IgnoredMetaMember(m.first))
                        meta.Add(m.first, m.second);
                AppendCanonical(meta, inner, false);
            } else {
                AppendCanonical(member->second, inner, false);
            }
            // A member that is null (or an empty list) is no member.
            if (inner == "n")
                continue;
            out += std::to_string(member->first.size());
            out += ':';
            out += member->first;
            out += inner;
        }
        out += '}';
        return;
    }
    }
}

} // namespace

bool IgnoredTopMember(const std::string& name)
{
    // An attachment's download addresses are signed afresh on every read.
    return name == "SyncToken" || name == "TempDownloadUri" || name == "ThumbnailTempDownloadUri";
}

bool IgnoredMetaMember(const std::string& name)
{
    return name == "LastUpdatedTime";
}

const Value& Unwrapped(const Value& value)
{
    const Value* at = &value;
    for (;;) {
        if (at->IsArray() && at->items().size() == 1)
            at = &at->items()[0];
        else if (at->IsObject() && at->members().size() == 1 && at->members()[0].first == "value" &&
                 !at->members()[0].second.IsObject() && !at->members()[0].second.IsArray())
            at = &at->members()[0].second;
        else
            return *at;
    }
}

std::string NormalLeaf(const Value& value)
{
    std::string text = value.text();
    if (!IsDecimal(text))
        return text;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

std::string CanonicalText(const Value& value)
{
    std::string out;
    AppendCanonical(value, out, false);
    return out;
}

std::string RecordCanonicalText(const Value& record)
{
    std::string out;
    AppendCanonical(record, out, true);
    return out;
}

std::uint64_t Digest(const std::string& text)
{
    // FNV-1a: spread enough for the records of one entity type, and cheap.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace compare
