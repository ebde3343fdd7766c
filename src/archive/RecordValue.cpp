#include "archive/RecordValue.h"

#include <cstdio>

#include <simdjson.h>

#include "Common/JsonReader.h"

namespace archive {

Value Value::Bool(bool on)
{
    Value value;
    value.kind_ = Kind::Bool;
    value.text_ = on ? "true" : "false";
    return value;
}

Value Value::Number(std::string text)
{
    Value value;
    value.kind_ = Kind::Number;
    value.text_ = std::move(text);
    return value;
}

Value Value::String(std::string text)
{
    Value value;
    value.kind_ = Kind::String;
    value.text_ = std::move(text);
    return value;
}

Value Value::Object()
{
    Value value;
    value.kind_ = Kind::Object;
    return value;
}

Value Value::Array()
{
    Value value;
    value.kind_ = Kind::Array;
    return value;
}

const Value* Value::Find(std::string_view name) const
{
    for (const Member& member : members_)
        if (member.first == name)
            return &member.second;
    return nullptr;
}

Value* Value::Find(std::string_view name)
{
    return const_cast<Value*>(static_cast<const Value&>(*this).Find(name));
}

Value& Value::Add(std::string name, Value value)
{
    members_.emplace_back(std::move(name), std::move(value));
    return members_.back().second;
}

Value& Value::Push(Value value)
{
    items_.push_back(std::move(value));
    return items_.back();
}

const Value* FindPath(const Value& value, std::string_view dottedPath)
{
    const Value* at = &value;
    while (at) {
        const size_t dot = dottedPath.find('.');
        at = at->Find(dottedPath.substr(0, dot));
        if (dot == std::string_view::npos)
            return at;
        dottedPath.remove_prefix(dot + 1);
    }
    return nullptr;
}

namespace {

void AppendQuoted(const std::string& text, std::string& out)
{
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void AppendJson(const Value& value, std::string& out)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        out += "null";
        break;
    case Value::Kind::Bool:
    case Value::Kind::Number:
        out += value.text();
        break;
    case Value::Kind::String:
        AppendQuoted(value.text(), out);
        break;
    case Value::Kind::Object: {
        out += '{';
        bool first = true;
        for (const Value::Member& member : value.members()) {
            if (!first)
                out += ',';
            first = false;
            AppendQuoted(member.first, out);
            out += ':';
            AppendJson(member.second, out);
        }
        out += '}';
        break;
    }
    case Value::Kind::Array: {
        out += '[';
        bool first = true;
        for (const Value& item : value.items()) {
            if (!first)
                out += ',';
            first = false;
            AppendJson(item, out);
        }
        out += ']';
        break;
    }
    }
}

} // namespace

std::string ToJson(const Value& value)
{
    std::string out;
    AppendJson(value, out);
    return out;
}

} // namespace archive
