#include "compare/RecordCanon.h"

#include <string_view>

namespace compare {

using archive::Value;

namespace {

bool IsDecimal(std::string_view text)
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

std::string_view NormalLeafView(const Value& value)
{
    std::string_view text = value.text();
    if (!IsDecimal(text))
        return text;
    while (text.back() == '0')
        text.remove_suffix(1);
    if (text.back() == '.')
        text.remove_suffix(1);
    return text;
}

const std::uint64_t kNoMember = 0x6e756c6c6e756c6cull;

std::uint64_t Mix(std::uint64_t x)
{
    // splitmix64's finaliser: spreads every input bit over the result.
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

std::uint64_t TextHash(std::string_view text, std::uint64_t seed)
{
    std::uint64_t hash = 14695981039346656037ull ^ seed;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return Mix(hash);
}

const std::uint64_t kLeafSeed = 1, kNameSeed = 2, kArraySeed = 3, kObjectSeed = 4;

struct Digester {
    bool top;
    size_t bytes = 0;

    std::uint64_t Of(const Value& value, int depth)
    {
        const Value& v = Unwrapped(value);
        switch (v.kind()) {
        case Value::Kind::Null:
            return kNoMember;
        case Value::Kind::Bool:
        case Value::Kind::Number:
        case Value::Kind::String: {
            const std::string_view leaf = NormalLeafView(v);
            bytes += leaf.size() + 4;
            return TextHash(leaf, kLeafSeed);
        }
        case Value::Kind::Array: {
            // XML has no empty list: an empty one is no member at all.
            if (v.items().empty())
                return kNoMember;
            std::uint64_t hash = kArraySeed;
            for (const Value& item : v.items())
                hash = Mix(hash * 31 + Of(item, depth + 1));
            return hash;
        }
        case Value::Kind::Object:
            break;
        }
        // Members in any order: the sum of each member's digest.
        std::uint64_t sum = 0;
        bool any = false;
        for (const Value::Member& member : v.members()) {
            const bool atTop = top && depth == 0;
            if (atTop && IgnoredTopMember(member.first))
                continue;
            std::uint64_t inner;
            if (atTop && member.first == "MetaData" && member.second.IsObject())
                inner = MetaData(member.second);
            else
                inner = Of(member.second, depth + 1);
            if (inner == kNoMember)
                continue;
            any = true;
            bytes += member.first.size() + 4;
            sum += Mix(TextHash(member.first, kNameSeed) ^ inner);
        }
        // An empty element of XML is an empty object in JSON.
        return any ? Mix(sum ^ kObjectSeed) : TextHash(std::string_view(), kLeafSeed);
    }

    std::uint64_t MetaData(const Value& meta)
    {
        Value kept = Value::Object();
        for (const Value::Member& member : meta.members())
            if (!IgnoredMetaMember(member.first))
                kept.Add(member.first, member.second);
        return Of(kept, 1);
    }
};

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
    return std::string(NormalLeafView(value));
}

std::uint64_t ValueDigest(const Value& value)
{
    Digester digester{false};
    return digester.Of(value, 0);
}

std::uint64_t RecordDigest(const Value& record, std::size_t& bytes)
{
    Digester digester{true};
    const std::uint64_t digest = digester.Of(record, 0);
    bytes = digester.bytes;
    return digest;
}

} // namespace compare
