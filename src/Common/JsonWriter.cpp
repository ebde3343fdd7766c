#include "Common/JsonWriter.h"

#include <charconv>
#include <cstring>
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

const size_t kIndentStep = 3;

// Appends to a string through a write position, growing it in large steps:
// a page is written in a few million small pieces, and std::string's own
// appends check and copy far more per piece.
class Sink {
public:
    explicit Sink(std::string& text) : out(text), used(text.size()) {}
    ~Sink() { out.resize(used); }

    // Room for at least `n` more bytes at the write position.
    char* Room(size_t n)
    {
        if (used + n > out.size())
            out.resize(std::max(out.size() * 2, used + n + 4096));
        return &out[used];
    }
    void Advance(size_t n) { used += n; }
    void Put(char c) { *Room(1) = c, ++used; }
    void Put(const char* text, size_t n)
    {
        std::memcpy(Room(n), text, n);
        used += n;
    }
    void Put(std::string_view text) { Put(text.data(), text.size()); }
    void Spaces(size_t n)
    {
        std::memset(Room(n), ' ', n);
        used += n;
    }

private:
    std::string& out;
    size_t used;
};

// Bytes that a JSON string cannot hold as they are.
struct EscapeTable {
    bool escape[256];
    EscapeTable()
    {
        for (int c = 0; c < 256; ++c)
            escape[c] = c < 0x20 || c == '"' || c == '\\';
    }
};
const EscapeTable kEscape;

void PutString(Sink& out, std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    out.Put('"');
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!kEscape.escape[c])
            continue;
        out.Put(text.data() + start, i - start);
        start = i + 1;
        char escaped[6] = {'\\', 0, 0, 0, 0, 0};
        size_t length = 2;
        switch (c) {
        case '"':
            escaped[1] = '"';
            break;
        case '\\':
            escaped[1] = '\\';
            break;
        case '\b':
            escaped[1] = 'b';
            break;
        case '\f':
            escaped[1] = 'f';
            break;
        case '\n':
            escaped[1] = 'n';
            break;
        case '\r':
            escaped[1] = 'r';
            break;
        case '\t':
            escaped[1] = 't';
            break;
        default:
            std::memcpy(escaped + 1, "u00", 3);
            escaped[4] = hex[c >> 4];
            escaped[5] = hex[c & 0xF];
            length = 6;
        }
        out.Put(escaped, length);
    }
    out.Put(text.data() + start, text.size() - start);
    out.Put('"');
}

template <typename Integer> void PutInteger(Sink& out, Integer value)
{
    char* room = out.Room(24);
    out.Advance(std::to_chars(room, room + 24, value).ptr - room);
}

void PutScalar(Sink& out, simdjson::dom::element value)
{
    using simdjson::dom::element_type;
    switch (value.type()) {
    case element_type::STRING:
        PutString(out, value.get_string().value_unsafe());
        break;
    case element_type::INT64:
        PutInteger(out, value.get_int64().value_unsafe());
        break;
    case element_type::UINT64:
        PutInteger(out, value.get_uint64().value_unsafe());
        break;
    case element_type::DOUBLE:
        out.Put(FormatJsonDouble(value.get_double().value_unsafe()));
        break;
    case element_type::BOOL:
        out.Put(value.get_bool().value_unsafe() ? std::string_view("true") : std::string_view("false"));
        break;
    default:
        out.Put("null", 4);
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
void Open(Sink& out, simdjson::dom::element value, bool commaAfter, std::vector<Frame>& stack)
{
    using simdjson::dom::element_type;
    if (value.type() == element_type::OBJECT) {
        const simdjson::dom::object object = value.get_object().value_unsafe();
        out.Put("{\n", 2);
        stack.push_back(Frame{true, commaAfter, object.begin(), object.end(), {}, {}});
    } else if (value.type() == element_type::ARRAY) {
        const simdjson::dom::array array = value.get_array().value_unsafe();
        out.Put("[\n", 2);
        stack.push_back(Frame{false, commaAfter, {}, {}, array.begin(), array.end()});
    } else {
        PutScalar(out, value);
        if (commaAfter)
            out.Put(",\n", 2);
        else
            out.Put('\n');
    }
}

} // namespace

void WriteStyledJson(simdjson::dom::element value, std::string& text)
{
    Sink out(text);
    std::vector<Frame> stack;
    Open(out, value, false, stack);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const bool more = top.isObject ? top.member != top.memberEnd : top.element != top.elementEnd;
        if (!more) {
            const char close[3] = {top.isObject ? '}' : ']', ',', '\n'};
            const bool comma = top.commaAfter;
            stack.pop_back();
            out.Spaces(stack.size() * kIndentStep);
            out.Put(close[0]);
            out.Put(close + (comma ? 1 : 2), comma ? 2 : 1);
            continue;
        }
        out.Spaces(stack.size() * kIndentStep);
        simdjson::dom::element child;
        bool last;
        if (top.isObject) {
            PutString(out, top.member.key());
            out.Put(" : ", 3);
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

void AppendJsonString(std::string& text, std::string_view value)
{
    Sink out(text);
    PutString(out, value);
}
