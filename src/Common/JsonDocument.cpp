#include "Common/JsonDocument.h"

#include "Common/NumberText.h"

JsonDocument::JsonDocument() = default;

bool JsonDocument::Parse(std::string_view text, std::string& error)
{
    Clear();
    // A byte order mark before the document, as some writers put it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    if (!parser)
        parser = std::make_unique<simdjson::dom::parser>();
    simdjson::padded_string padded(text);
    const auto result = parser->parse(padded);
    if (result.error()) {
        error = simdjson::error_message(result.error());
        return false;
    }
    root = result.value_unsafe();
    valid = true;
    return true;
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
