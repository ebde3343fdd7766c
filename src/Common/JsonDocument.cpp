#include "Common/JsonDocument.h"

#include "Common/NumberText.h"

JsonDocument::JsonDocument() = default;

JsonDocument::JsonDocument(bool secret) : secret(secret) {}

JsonDocument::~JsonDocument()
{
    if (secret)
        Wipe();
}

bool JsonDocument::Parse(std::string_view text, std::string& error)
{
    Clear();
    // A byte order mark before the document, as some writers put it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    if (!parser)
        parser = std::make_unique<simdjson::dom::parser>();
    if (secret)
        Wipe();
    // Kept in a buffer of our own, so that it can be wiped.
    input.reserve(text.size() + simdjson::SIMDJSON_PADDING);
    input.assign(text.data(), text.size());
    const auto result = parser->parse(input.data(), input.size(), false);
    if (result.error()) {
        error = simdjson::error_message(result.error());
        return false;
    }
    root = result.value_unsafe();
    valid = true;
    return true;
}

void JsonDocument::Wipe()
{
    Clear();
    // Decoded strings take at most 5/3 of the text's length plus the
    // padding, which is what the parser reserves for them.
    if (parser && parser->doc.string_buf && !input.empty()) {
        volatile uint8_t* strings = parser->doc.string_buf.get();
        const size_t used = 5 * input.size() / 3 + simdjson::SIMDJSON_PADDING;
        for (size_t i = 0; i < used && i < 5 * parser->capacity() / 3 + simdjson::SIMDJSON_PADDING; ++i)
            strings[i] = 0;
    }
    volatile char* bytes = input.empty() ? nullptr : &input[0];
    for (size_t i = 0; i < input.size(); ++i)
        bytes[i] = 0;
    input.clear();
}

void JsonDocument::Clear()
{
    valid = false;
    root = simdjson::dom::element();
}

std::string JsonValueTextUTF8(simdjson::dom::element value)
{
    using simdjson::dom::element_type;
    switch (value.type()) {
    case element_type::STRING:
        return std::string(value.get_string().value_unsafe());
    case element_type::NULL_VALUE:
        return "null";
    case element_type::BOOL:
        return value.get_bool().value_unsafe() ? "true" : "false";
    case element_type::INT64:
        return std::to_string(value.get_int64().value_unsafe());
    case element_type::UINT64:
        return std::to_string(value.get_uint64().value_unsafe());
    case element_type::DOUBLE:
        return FormatDouble(value.get_double().value_unsafe());
    default:
        return std::string();
    }
}

wxString JsonValueText(simdjson::dom::element value)
{
    return wxString::FromUTF8(JsonValueTextUTF8(value));
}

bool JsonMember(simdjson::dom::element value, std::string_view name, simdjson::dom::element& member)
{
    if (value.type() != simdjson::dom::element_type::OBJECT)
        return false;
    const auto found = value.get_object().value_unsafe()[name];
    if (found.error())
        return false;
    member = found.value_unsafe();
    return true;
}
