#include "archive/JsonValue.h"

#include "Common/JsonReader.h"

namespace archive {

namespace {

// Whitespace after a number is part of its raw token.
std::string NumberText(std::string_view raw)
{
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\n' || raw.back() == '\r' || raw.back() == '\t'))
        raw.remove_suffix(1);
    return std::string(raw);
}

} // namespace

simdjson::error_code ReadJsonValue(simdjson::ondemand::value json, Value& value)
{
    simdjson::ondemand::json_type type;
    if (auto error = json.type().get(type))
        return error;
    switch (type) {
    case simdjson::ondemand::json_type::null:
        value = Value::Null();
        return json.is_null() ? simdjson::SUCCESS : simdjson::INCORRECT_TYPE;
    case simdjson::ondemand::json_type::boolean: {
        bool on = false;
        if (auto error = json.get_bool().get(on))
            return error;
        value = Value::Bool(on);
        return simdjson::SUCCESS;
    }
    case simdjson::ondemand::json_type::number: {
        value = Value::Number(NumberText(json.raw_json_token()));
        return simdjson::SUCCESS;
    }
    case simdjson::ondemand::json_type::string: {
        std::string_view text;
        if (auto error = json.get_string().get(text))
            return error;
        value = Value::String(std::string(text));
        return simdjson::SUCCESS;
    }
    case simdjson::ondemand::json_type::object: {
        value = Value::Object();
        simdjson::ondemand::object object;
        if (auto error = json.get_object().get(object))
            return error;
        for (auto field : object) {
            std::string_view key;
            if (auto error = field.unescaped_key().get(key))
                return error;
            std::string name(key);
            Value member;
            simdjson::ondemand::value inner;
            if (auto error = field.value().get(inner))
                return error;
            if (auto error = ReadJsonValue(inner, member))
                return error;
            value.Add(std::move(name), std::move(member));
        }
        return simdjson::SUCCESS;
    }
    case simdjson::ondemand::json_type::array: {
        value = Value::Array();
        simdjson::ondemand::array array;
        if (auto error = json.get_array().get(array))
            return error;
        for (auto element : array) {
            simdjson::ondemand::value inner;
            if (auto error = element.get(inner))
                return error;
            Value item;
            if (auto error = ReadJsonValue(inner, item))
                return error;
            value.Push(std::move(item));
        }
        return simdjson::SUCCESS;
    }
    default:
        return simdjson::INCORRECT_TYPE;
    }
}

bool FromJson(std::string_view text, Value& value, std::string& error)
{
    const simdjson::padded_string padded(text);
    simdjson::ondemand::parser* reader = nullptr;
    simdjson::ondemand::document document;
    simdjson::ondemand::value root;
    simdjson::error_code code = ThreadJsonReader(padded.size(), reader);
    if (!code)
        code = reader->iterate(padded).get(document);
    if (!code)
        code = document.get_value().get(root);
    if (!code)
        code = ReadJsonValue(root, value);
    if (code) {
        error = std::string("not valid JSON: ") + simdjson::error_message(code);
        return false;
    }
    return true;
}

} // namespace archive
