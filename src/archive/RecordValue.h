// One record as read back from a backup or fetched from the company: a tree
// shaped like the service's JSON of the record, whichever format it was
// stored in. Numbers keep the text they are written with, so that an amount
// reads back exactly as the service sent it.
//
// XML records map onto the same tree: child elements become members (a
// repeated element such as Line becomes an array), an element with text and
// attributes becomes {"value": text, attribute: value...}, and plain text
// elements become strings, numbers and booleans included.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace archive {

class Value {
public:
    enum class Kind { Null, Bool, Number, String, Object, Array };
    using Member = std::pair<std::string, Value>;

    Value() = default;
    static Value Null() { return Value(); }
    static Value Bool(bool on);
    static Value Number(std::string text); // as written, e.g. "12.50"
    static Value String(std::string text); // UTF-8
    static Value Object();
    static Value Array();

    Kind kind() const { return kind_; }
    bool IsNull() const { return kind_ == Kind::Null; }
    bool IsObject() const { return kind_ == Kind::Object; }
    bool IsArray() const { return kind_ == Kind::Array; }
    // Bool: "true"/"false"; Number: as written; String: the text; else empty.
    const std::string& text() const { return text_; }
    bool boolean() const { return kind_ == Kind::Bool && text_ == "true"; }

    // Object members in document order.
    const std::vector<Member>& members() const { return members_; }
    std::vector<Member>& members() { return members_; }
    // Array items.
    const std::vector<Value>& items() const { return items_; }
    std::vector<Value>& items() { return items_; }

    // The member `name` of an object, or null when there is none.
    const Value* Find(std::string_view name) const;
    Value* Find(std::string_view name);
    // Appends a member (objects) and answers it.
    Value& Add(std::string name, Value value);
    // Appends an item (arrays) and answers it.
    Value& Push(Value value);

private:
    Kind kind_ = Kind::Null;
    std::string text_;
    std::vector<Member> members_;
    std::vector<Value> items_;
};

// The member at a dotted path ("MetaData.LastUpdatedTime"), or null.
const Value* FindPath(const Value& value, std::string_view dottedPath);

// Compact JSON text; numbers as written.
std::string ToJson(const Value& value);

// Parses one JSON document; false with a one-line `error` when it is not one.
bool FromJson(std::string_view text, Value& value, std::string& error);

} // namespace archive
