#include "Common/JsonReindent.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

#include "Common/NumberText.h"
#include "Common/TextSink.h"
#include "Common/Utf8.h"

// The layout is JsonWriter's (see there). Written while reading, it comes to
// this: an opening bracket writes itself and a line feed; every member or
// element starts with its level's indentation; a comma writes ",\n"; a
// closing bracket writes a line feed when it closed anything, then its own
// indentation and itself; the document ends with a line feed. Strings are
// decoded and escaped again as the writer escapes them, numbers written as
// the writer writes the value the parser reads from them.

namespace {

const size_t kIndentStep = 3;
// The pieces handed to a writer: large enough that writing costs little,
// small enough that a page's text is never held whole.
const size_t kPieceSize = size_t(1) << 20;
// Below the document parser's own depth limit, so that a page near it goes
// the parser's way and meets the same limit.
const size_t kMaxDepth = 1000;

// 0: copied as it is; 1: ends or escapes the string; 2: a control
// character; 3: the first byte of a multi-byte UTF-8 sequence or a stray one.
struct ByteClass {
    unsigned char kind[256];
    ByteClass()
    {
        for (int c = 0; c < 256; ++c)
            kind[c] = c < 0x20 ? 2 : c == '"' || c == '\\' ? 1 : c >= 0x80 ? 3 : 0;
    }
};
const ByteClass kBytes;

// Whether any of the eight bytes at `at` is of a kind other than 0: a quote,
// a backslash, a control character or a byte of 0x80 and above. Exact, with
// the usual carry-free tests for a zero byte and for a byte below a bound.
bool AnyNotPlain(const char* at)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    uint64_t w;
    std::memcpy(&w, at, sizeof w);
    const auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const uint64_t control = (w - 0x20 * kOnes) & ~w & kHighs;
    return ((w & kHighs) | control | hasZero(w ^ ('"' * kOnes)) | hasZero(w ^ ('\\' * kOnes))) != 0;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The characters of a string as this file escapes it (PutCodePoint).
std::string Unescape(std::string_view text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        switch (text[++i]) {
        case 'b':
            plain += '\b';
            break;
        case 'f':
            plain += '\f';
            break;
        case 'n':
            plain += '\n';
            break;
        case 'r':
            plain += '\r';
            break;
        case 't':
            plain += '\t';
            break;
        case 'u': // \u00XX, a control character
            if (i + 4 < text.size()) {
                plain += static_cast<char>(std::stoi(std::string(text.substr(i + 3, 2)), nullptr, 16));
                i += 4;
            }
            break;
        default: // a quote or a backslash
            plain += text[i];
        }
    }
    return plain;
}

// A scalar's text as JsonValueTextUTF8 gives the parsed value: whole numbers
// beyond 64 bits are written in scientific form but read in plain digits.
std::string ReaderText(std::string_view written)
{
    if (written.find_first_of(".eE") == std::string_view::npos || written == "true" || written == "false")
        return std::string(written);
    double value = 0;
    const auto result = std::from_chars(written.data(), written.data() + written.size(), value);
    if (result.ec != std::errc() || result.ptr != written.data() + written.size())
        return std::string(written); // beyond doubles: kept as written
    return FormatDouble(value);
}

class Reindenter {
public:
    Reindenter(std::string_view text, std::string& target, size_t maxSpaces, bool checkOnly,
               const JsonTextWriter* writer = nullptr)
        : p(text.data()), end(text.data() + text.size()), out(target), spacesLeft(maxSpaces), discard(checkOnly),
          write(writer)
    {
    }

    bool Run(JsonPageFacts& facts);

private:
    struct Frame {
        bool isObject;
        bool any; // a member or element was read
    };

    const char* p;
    const char* end;
    TextSink out;
    size_t spacesLeft;
    std::vector<Frame> stack;
    bool discard;
    // Only checking still writes the scalar whose text goes into the facts.
    bool scalarTextWanted = false;
    // Where the text goes in pieces, when it is not kept whole.
    const JsonTextWriter* write;
    bool Flush()
    {
        if (!(*write)(out.Since(0)))
            return false;
        out.Rewind(0);
        return true;
    }
    // Where the facts come from: the root's members (level 1) and the
    // members of its first QueryResponse (level 2).
    std::string key;
    bool inQueryResponse = false;

    void SkipSpace()
    {
        while (p < end && IsSpace(*p))
            ++p;
    }
    bool Indent(size_t level)
    {
        const size_t n = level * kIndentStep;
        if (n > spacesLeft)
            return false;
        spacesLeft -= n;
        out.Spaces(n);
        return true;
    }
    bool String();
    bool Utf8Sequence();
    bool Escape();
    bool Number();
    bool Literal(const char* word, size_t length);
    bool Scalar();
    bool Member(JsonPageFacts& facts);
};

bool Reindenter::Utf8Sequence()
{
    const unsigned char c = static_cast<unsigned char>(*p);
    size_t length;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (c >= 0xC2 && c <= 0xDF)
        length = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else
        return false;
    if (static_cast<size_t>(end - p) < length)
        return false;
    const unsigned char second = static_cast<unsigned char>(p[1]);
    if (second < low || second > high)
        return false;
    for (size_t i = 2; i < length; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
            return false;
    out.Put(p, length);
    p += length;
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the 4 hex digits of a \u escape at `at`; -1 when they are none.
long Hex4(const char* at, const char* end)
{
    if (end - at < 4)
        return -1;
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = HexValue(at[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Writes one decoded character of a string as the writer escapes it.
void PutCodePoint(TextSink& out, unsigned long code)
{
    static const char hex[] = "0123456789ABCDEF";
    if (code < 0x80) {
        const char c = static_cast<char>(code);
        switch (c) {
        case '"':
            out.Put("\\\"", 2);
            return;
        case '\\':
            out.Put("\\\\", 2);
            return;
        case '\b':
            out.Put("\\b", 2);
            return;
        case '\f':
            out.Put("\\f", 2);
            return;
        case '\n':
            out.Put("\\n", 2);
            return;
        case '\r':
            out.Put("\\r", 2);
            return;
        case '\t':
            out.Put("\\t", 2);
            return;
        default:
            if (code < 0x20) {
                const char escaped[6] = {'\\', 'u', '0', '0', hex[code >> 4], hex[code & 0xF]};
                out.Put(escaped, 6);
            } else
                out.Put(c);
            return;
        }
    }
    char bytes[4];
    out.Put(bytes, EncodeUtf8(static_cast<uint32_t>(code), bytes));
}

bool Reindenter::Escape()
{
    // *p is the backslash.
    if (end - p < 2)
        return false;
    const char kind = p[1];
    p += 2;
    switch (kind) {
    case '"':
        out.Put("\\\"", 2);
        return true;
    case '\\':
        out.Put("\\\\", 2);
        return true;
    case '/':
        out.Put('/');
        return true;
    case 'b':
        out.Put("\\b", 2);
        return true;
    case 'f':
        out.Put("\\f", 2);
        return true;
    case 'n':
        out.Put("\\n", 2);
        return true;
    case 'r':
        out.Put("\\r", 2);
        return true;
    case 't':
        out.Put("\\t", 2);
        return true;
    case 'u':
        break;
    default:
        return false;
    }
    long code = Hex4(p, end);
    if (code < 0)
        return false;
    p += 4;
    if (code >= 0xDC00 && code <= 0xDFFF)
        return false; // a lone low surrogate: the parser's way
    if (code >= 0xD800 && code <= 0xDBFF) {
        if (end - p < 6 || p[0] != '\\' || p[1] != 'u')
            return false;
        const long low = Hex4(p + 2, end);
        if (low < 0xDC00 || low > 0xDFFF)
            return false;
        p += 6;
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    PutCodePoint(out, static_cast<unsigned long>(code));
    return true;
}

// A string at *p == '"', written with its quotes.
bool Reindenter::String()
{
    ++p;
    out.Put('"');
    for (;;) {
        const char* run = p;
        while (end - p >= 8 && !AnyNotPlain(p))
            p += 8;
        while (p < end && kBytes.kind[static_cast<unsigned char>(*p)] == 0)
            ++p;
        out.Put(run, p - run);
        if (p == end)
            return false;
        switch (kBytes.kind[static_cast<unsigned char>(*p)]) {
        case 1:
            if (*p == '"') {
                ++p;
                out.Put('"');
                return true;
            }
            if (!Escape())
                return false;
            break;
        case 3:
            if (!Utf8Sequence())
                return false;
            break;
        default:
            return false; // an unescaped control character
        }
    }
}

// Whether the number written in [start, end) (valid JSON) is at least 1 in
// magnitude: the decimal exponent of its first significant digit, without
// converting it.
bool BeyondOne(const char* start, const char* end)
{
    const char* c = start;
    if (*c == '-')
        ++c;
    long long magnitude = 0;
    bool significant = false;
    for (; c < end && IsDigit(*c); ++c) {
        if (significant)
            ++magnitude;
        else if (*c != '0')
            significant = true;
    }
    if (c < end && *c == '.')
        for (++c; c < end && IsDigit(*c); ++c) {
            if (significant)
                break;
            --magnitude;
            if (*c != '0')
                significant = true;
        }
    while (c < end && IsDigit(*c))
        ++c;
    if (!significant)
        return false;
    if (c < end && (*c == 'e' || *c == 'E')) {
        ++c;
        const bool negative = *c == '-';
        if (*c == '+' || *c == '-')
            ++c;
        long long exponent = 0;
        for (; c < end && IsDigit(*c); ++c)
            exponent = std::min(exponent * 10 + (*c - '0'), 1LL << 40);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude >= 0;
}

bool Reindenter::Number()
{
    const char* start = p;
    if (p < end && *p == '-')
        ++p;
    if (p == end || !IsDigit(*p))
        return false;
    if (*p == '0')
        ++p;
    else
        while (p < end && IsDigit(*p))
            ++p;
    bool integer = true;
    if (p < end && *p == '.') {
        integer = false;
        ++p;
        if (p == end || !IsDigit(*p))
            return false;
        while (p < end && IsDigit(*p))
            ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        integer = false;
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end || !IsDigit(*p))
            return false;
        while (p < end && IsDigit(*p))
            ++p;
    }
    // A number beyond 64-bit integers or doubles has no value a reader of
    // ours would agree on: it keeps the text it is written with.
    if (integer) {
        // Integers have no other text than their digits, except that "-0"
        // is 0.
        if (*start == '-') {
            long long value = 0;
            const auto result = std::from_chars(start, p, value);
            if (result.ec == std::errc() && value == 0) {
                out.Put('0');
                return true;
            }
        }
        out.Put(start, p - start);
        return true;
    }
    double value = 0;
    const auto result = std::from_chars(start, p, value);
    if (result.ec == std::errc::result_out_of_range && BeyondOne(start, p)) {
        out.Put(start, p - start);
        return true;
    }
    // Numbers too small for a double go the parser's way, whose reading of
    // them is its own.
    if (result.ec != std::errc() || result.ptr != p || std::isinf(value))
        return false;
    // Out of range or denormal numbers go the parser's way, whose reading of
    // them is its own.
    if (value != 0 && std::fabs(value) < std::numeric_limits<double>::min())
        return false;
    if (value == 0)
        for (const char* c = start; c < p && *c != 'e' && *c != 'E'; ++c)
            if (*c >= '1' && *c <= '9')
                return false;
    if (discard && !scalarTextWanted)
        return true;
    const std::string text = FormatJsonDouble(value);
    out.Put(text.data(), text.size());
    return true;
}

bool Reindenter::Literal(const char* word, size_t length)
{
    if (static_cast<size_t>(end - p) < length || std::memcmp(p, word, length) != 0)
        return false;
    p += length;
    out.Put(word, length);
    return true;
}

bool Reindenter::Scalar()
{
    switch (*p) {
    case '"':
        return String();
    case 't':
        return Literal("true", 4);
    case 'f':
        return Literal("false", 5);
    case 'n':
        return Literal("null", 4);
    default:
        return Number();
    }
}

// The name of a member at *p, its colon and the space after it; records
// what the facts need from the root's members and its QueryResponse's.
bool Reindenter::Member(JsonPageFacts& facts)
{
    if (p == end || *p != '"')
        return false;
    const size_t start = out.Used();
    if (!String())
        return false;
    const size_t level = stack.size();
    if (level == 1 || (level == 2 && inQueryResponse)) {
        const std::string_view name = out.Since(start);
        key.assign(name.substr(1, name.size() - 2));
    }
    SkipSpace();
    if (p == end || *p != ':')
        return false;
    ++p;
    out.Put(" : ", 3);
    SkipSpace();
    if (level == 1) {
        if (key == "Fault" || key == "fault")
            facts.hasFault = true;
        if (key == "QueryResponse" && !facts.queryResponseFound)
            facts.queryResponseFound = inQueryResponse = true;
    }
    return true;
}

bool Reindenter::Run(JsonPageFacts& facts)
{
    facts = JsonPageFacts();
    // A byte order mark before the document, as the parser takes it.
    if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3;

    SkipSpace();
    if (p == end)
        return false;
    bool expectValue = true; // a value comes next (else a comma or a close)
    for (;;) {
        // Between values nothing written is still to be read back.
        if (discard)
            out.Rewind(0);
        else if (write && out.Used() >= kPieceSize && !Flush())
            return false;
        if (expectValue) {
            if (p == end)
                return false;
            const char c = *p;
            const bool maxResults =
                stack.size() == 2 && inQueryResponse && key == "maxResults" && !facts.maxResultsFound;
            const bool totalCount =
                stack.size() == 2 && inQueryResponse && key == "totalCount" && !facts.totalCountFound;
            if (c == '{' || c == '[') {
                if (stack.size() >= kMaxDepth)
                    return false;
                if (stack.empty())
                    facts.rootIsObject = c == '{';
                if (stack.size() == 1 && stack[0].isObject && c == '{')
                    facts.holdsObject = true;
                if (stack.size() == 1 && c != '{')
                    inQueryResponse = false;
                if (maxResults)
                    facts.maxResultsFound = true; // an object or array has no text
                if (totalCount)
                    facts.totalCountFound = true;
                ++p;
                out.Put(c);
                out.Put('\n');
                stack.push_back(Frame{c == '{', false});
                SkipSpace();
                if (p < end && (*p == '}' || *p == ']')) {
                    expectValue = false;
                    continue;
                }
                stack.back().any = true;
                if (!Indent(stack.size()))
                    return false;
                if (c == '{' && !Member(facts))
                    return false;
                continue;
            }
            const size_t start = out.Used();
            const char* const token = p;
            scalarTextWanted = maxResults;
            if (!Scalar())
                return false;
            if (totalCount) {
                facts.totalCountFound = true;
                facts.totalCount.assign(token, static_cast<size_t>(p - token));
            }
            if (maxResults) {
                facts.maxResultsFound = true;
                const std::string_view text = out.Since(start);
                if (!text.empty() && text[0] == '"')
                    facts.maxResults = Unescape(text.substr(1, text.size() - 2));
                else
                    facts.maxResults = ReaderText(text);
            }
            if (stack.size() == 1)
                inQueryResponse = false;
            expectValue = false;
            continue;
        }

        // After a value: a comma, a closing bracket or the document's end.
        SkipSpace();
        if (stack.empty()) {
            if (p != end)
                return false;
            out.Put('\n');
            return !write || Flush();
        }
        if (p == end)
            return false;
        const Frame top = stack.back();
        if (*p == (top.isObject ? '}' : ']')) {
            ++p;
            stack.pop_back();
            if (stack.size() == 1)
                inQueryResponse = false;
            if (top.any)
                out.Put('\n');
            if (!Indent(stack.size()))
                return false;
            out.Put(top.isObject ? '}' : ']');
            continue;
        }
        if (*p != ',')
            return false;
        ++p;
        out.Put(",\n", 2);
        SkipSpace();
        if (!Indent(stack.size()))
            return false;
        if (top.isObject && !Member(facts))
            return false;
        expectValue = true;
    }
}

} // namespace

bool ReindentJson(std::string_view text, std::string* out, JsonPageFacts& facts, size_t maxSpaces)
{
    // Only checking writes into a buffer that is rewound before each value,
    // so that it never grows beyond the longest string.
    std::string scratch;
    const bool checkOnly = out == nullptr;
    Reindenter reindenter(text, checkOnly ? scratch : *out, checkOnly ? SIZE_MAX : maxSpaces, checkOnly);
    return reindenter.Run(facts);
}

bool ReindentJsonTo(std::string_view text, const JsonTextWriter& write, JsonPageFacts& facts, size_t maxSpaces)
{
    std::string piece;
    piece.reserve(kPieceSize + (64 << 10));
    Reindenter reindenter(text, piece, maxSpaces, false, &write);
    return reindenter.Run(facts);
}
