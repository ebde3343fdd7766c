#include "Common/JsonWriter.h"

#include <vector>

#include "Common/NumberText.h"

// Layout, as the styled writer of the wxJSON library lays it out:
//
//   {
//      "name" : "text",
//      "list" : [
//         1,
//         2
//      ],
//      "none" : {
//      }
//   }
//
// Every value starts on its own line, indented by 3 spaces per level; a member
// is `"name" : value`; an opened object or array ends its line, and its closing
// bracket stands on a line of its own at the parent's indentation, so an empty
// object is "{", line feed, indentation, "}" (the same for "[]"). The document
// ends with a line feed.
//
// Strings escape `"`, `\`, backspace, form feed, line feed, carriage return
// and tab with a backslash and a letter, other control characters as \u00XX;
// everything else, non-ASCII included, is copied as UTF-8.
//
// The walk uses its own stack instead of recursion, so that the nesting depth
// of a document never becomes the depth of the call stack.

namespace {

const int kIndentStep = 3;

void AppendIndent(std::string& out, size_t level)
{
    out.append(level * kIndentStep, ' ');
}

void AppendString(std::string& out, std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    out += '"';
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.data() + start, i - start);
        start = i + 1;
        out += '\\';
        switch (c) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '\b':
            out += 'b';
            break;
        case '\f':
            out += 'f';
            break;
        case '\n':
            out += 'n';
            break;
        case '\r':
            out += 'r';
            break;
        case '\t':
            out += 't';
            break;
        default:
            out += "u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out.append(text.data() + start, text.size() - start);
    out += '"';
}

void AppendScalar(std::string& out, simdjson::dom::element value)
{
    using simdjson::dom::element_type;
    switch (value.type()) {
    case element_type::STRING:
        AppendString(out, value.get_string().value_unsafe());
        break;
    case element_type::INT64:
        out += std::to_string(value.get_int64().value_unsafe());
        break;
    case element_type::UINT64:
        out += std::to_string(value.get_uint64().value_unsafe());
        break;
    case element_type::DOUBLE:
        out += FormatDouble(value.get_double().value_unsafe());
        break;
    case element_type::BOOL:
        out += value.get_bool().value_unsafe() ? "true" : "false";
        break;
    default:
        out += "null";
        break;
    }
}

// One open object or array on the walk's stack.
struct Frame {
    bool isObject;
    bool commaAfter; // a sibling follows the closing bracket
    simdjson::dom::object::iterator member, memberEnd;
    simdjson::dom::array::iterator element, elementEnd;
};

// Writes the start of `value`: a scalar whole with the end of its line, an
// object or array only its opening bracket, pushing it on `stack` for its
// members to follow.
void Open(std::string& out, simdjson::dom::element value, bool commaAfter, std::vector<Frame>& stack)
{
    using simdjson::dom::element_type;
    if (value.type() == element_type::OBJECT) {
        const simdjson::dom::object object = value.get_object().value_unsafe();
        out += "{\n";
        stack.push_back(Frame{true, commaAfter, object.begin(), object.end(), {}, {}});
    } else if (value.type() == element_type::ARRAY) {
        const simdjson::dom::array array = value.get_array().value_unsafe();
        out += "[\n";
        stack.push_back(Frame{false, commaAfter, {}, {}, array.begin(), array.end()});
    } else {
        AppendScalar(out, value);
        out += commaAfter ? ",\n" : "\n";
    }
}

} // namespace

void WriteStyledJson(simdjson::dom::element value, std::string& out)
{
    std::vector<Frame> stack;
    Open(out, value, false, stack);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const bool more = top.isObject ? top.member != top.memberEnd : top.element != top.elementEnd;
        if (!more) {
            const char close = top.isObject ? '}' : ']';
            const bool comma = top.commaAfter;
            stack.pop_back();
            AppendIndent(out, stack.size());
            out += close;
            out += comma ? ",\n" : "\n";
            continue;
        }
        AppendIndent(out, stack.size());
        simdjson::dom::element child;
        bool last;
        if (top.isObject) {
            AppendString(out, top.member.key());
            out += " : ";
            child = top.member.value();
            last = ++top.member == top.memberEnd;
        } else {
            child = *top.element;
            last = ++top.element == top.elementEnd;
        }
        // `top` may move when Open pushes; nothing of it is used afterwards.
        Open(out, child, !last, stack);
    }
}
