#include "Common/XmlPlainReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "Common/Utf8.h"

namespace {

// Byte classes. Where one of these stops a loop, the byte is looked at
// closely; anything this reader does not know to be fine is declined. DEL
// and the C0 controls other than tab, LF and CR are among those.
struct ByteTables {
    bool textStop[256] = {};
    bool valueStop[256] = {};
    bool nameStart[256] = {};
    bool name[256] = {};
    ByteTables()
    {
        for (int c = 0; c < 256; ++c) {
            const bool special = c < 0x20 || c >= 0x7F;
            textStop[c] = special || c == '<' || c == '&' || c == ']';
            valueStop[c] = special || c == '<' || c == '&' || c == '"' || c == '\'';
            nameStart[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
            name[c] = nameStart[c] || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
        }
        textStop['\n'] = false;
        textStop['\t'] = false;
    }
};

const ByteTables kBytes;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The length of the UTF-8 sequence at `text` when it encodes a character XML
// allows; 0 otherwise (overlong forms, surrogates, U+FFFE and U+FFFF, a
// sequence cut off).
size_t Utf8Length(const char* text, const char* end)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const size_t left = static_cast<size_t>(end - text);
    auto follows = [&](size_t n) {
        if (left < n + 1)
            return false;
        for (size_t i = 1; i <= n; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        return true;
    };
    const unsigned c = p[0];
    if (c >= 0xC2 && c <= 0xDF)
        return follows(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!follows(2) || (c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0) ||
            (c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE))
            return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!follows(3) || (c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

bool IsXmlChar(uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

class Reader {
public:
    Reader(std::string_view bytes, XmlPlainHandler& handler)
        : p(bytes.data()), end(bytes.data() + bytes.size()), handler(handler)
    {
    }

    XmlPlainResult Run();

private:
    bool Declaration();
    bool StartTag();
    bool Attribute();
    bool EndTag();
    bool Text();
    // Resolves the reference at `p` into `out` and moves past it.
    bool Reference(std::string& out);
    // Appends the input from `piece` to `p`, then the reference or the line
    // break at `p` (white space there becomes `space`), and moves both past it.
    bool Resolve(std::string& out, const char*& piece, char space)
    {
        out.append(piece, p);
        if (*p == '&') {
            if (!Reference(out))
                return false;
        } else {
            out += space;
            p += *p == '\r' && p + 1 < end && p[1] == '\n' ? 2 : 1;
        }
        piece = p;
        return true;
    }
    // Steps over one UTF-8 character; false when it is not well formed.
    bool SkipUtf8()
    {
        const size_t n = Utf8Length(p, end);
        p += n;
        return n != 0;
    }
    bool Quoted(std::string_view& value);
    bool Name(std::string_view& name);
    bool SkipSpace()
    {
        const char* from = p;
        while (p < end && IsSpace(*p))
            ++p;
        return p != from;
    }
    bool Literal(const char* text)
    {
        const size_t n = std::strlen(text);
        if (static_cast<size_t>(end - p) < n || std::memcmp(p, text, n) != 0)
            return false;
        p += n;
        return true;
    }
    bool Handled(bool goOn)
    {
        stopped = !goOn;
        return goOn;
    }

    const char* p;
    const char* const end;
    XmlPlainHandler& handler;
    bool stopped = false;
    std::vector<std::string_view> open; // the open elements' names, in the input
    std::vector<XmlAttribute> attributes;
    struct ResolvedValue {
        size_t index, offset, length; // of the attribute; of its value in valueText
    };
    std::vector<ResolvedValue> resolvedValues;
    std::string valueText; // attribute values that needed resolving
    std::string text;      // text that needed resolving
};

XmlPlainResult Reader::Run()
{
    Literal("\xEF\xBB\xBF");
    if (end - p > 5 && std::memcmp(p, "<?xml", 5) == 0 && IsSpace(p[5]) && !Declaration())
        return XmlPlainResult::Declined;
    SkipSpace();
    if (!Literal("<") || !StartTag())
        return stopped ? XmlPlainResult::Stopped : XmlPlainResult::Declined;
    while (!open.empty()) {
        bool ok;
        if (p == end)
            ok = false;
        else if (*p != '<')
            ok = Text();
        else if (Literal("</"))
            ok = EndTag();
        else
            ok = Literal("<") && StartTag();
        if (!ok)
            return stopped ? XmlPlainResult::Stopped : XmlPlainResult::Declined;
    }
    SkipSpace();
    return p == end ? XmlPlainResult::Read : XmlPlainResult::Declined;
}

// Only the plain form: `<?xml version="1.0"` with an optional UTF-8
// encoding and standalone, no space around the equals signs.
bool Reader::Declaration()
{
    p += 5;
    SkipSpace();
    std::string_view version, encoding, standalone;
    if (!Literal("version=") || !Quoted(version) || version != "1.0")
        return false;
    bool spaced = SkipSpace();
    if (spaced && Literal("encoding=")) {
        if (!Quoted(encoding) || encoding.size() != 5 || (encoding[0] | 0x20) != 'u' || (encoding[1] | 0x20) != 't' ||
            (encoding[2] | 0x20) != 'f' || encoding.substr(3) != "-8")
            return false;
        spaced = SkipSpace();
    }
    if (spaced && Literal("standalone=")) {
        if (!Quoted(standalone) || (standalone != "yes" && standalone != "no"))
            return false;
        SkipSpace();
    }
    if (!Literal("?>"))
        return false;
    handler.OnDeclaration(version, encoding);
    return true;
}

bool Reader::Quoted(std::string_view& value)
{
    if (p == end || (*p != '"' && *p != '\''))
        return false;
    const char quote = *p++;
    const char* close = static_cast<const char*>(std::memchr(p, quote, static_cast<size_t>(end - p)));
    if (!close)
        return false;
    value = std::string_view(p, static_cast<size_t>(close - p));
    p = close + 1;
    return true;
}

bool Reader::Name(std::string_view& name)
{
    const char* from = p;
    if (p == end || !kBytes.nameStart[static_cast<unsigned char>(*p)])
        return false;
    ++p;
    while (p < end && kBytes.name[static_cast<unsigned char>(*p)])
        ++p;
    name = std::string_view(from, static_cast<size_t>(p - from));
    return true;
}

bool Reader::StartTag()
{
    std::string_view name;
    if (!Name(name))
        return false;
    attributes.clear();
    resolvedValues.clear();
    valueText.clear();
    for (;;) {
        const bool spaced = SkipSpace();
        if (p == end)
            return false;
        if (*p == '>' || *p == '/') {
            const bool empty = *p == '/';
            if (empty && !Literal("/>"))
                return false;
            if (!empty)
                ++p;
            for (const ResolvedValue& resolved : resolvedValues)
                attributes[resolved.index].value =
                    std::string_view(valueText.data() + resolved.offset, resolved.length);
            if (!Handled(handler.OnStart(name, attributes)))
                return false;
            if (empty)
                return Handled(handler.OnEnd(name));
            open.push_back(name);
            return true;
        }
        if (!spaced || !Attribute())
            return false;
    }
}

bool Reader::Attribute()
{
    std::string_view name;
    if (!Name(name))
        return false;
    for (const XmlAttribute& other : attributes)
        if (other.name == name)
            return false;
    SkipSpace();
    if (!Literal("="))
        return false;
    SkipSpace();
    if (p == end || (*p != '"' && *p != '\''))
        return false;
    const char quote = *p++;
    const char* const from = p;
    const char* piece = p;
    const size_t offset = valueText.size();
    bool resolved = false;
    for (;;) {
        while (p < end && !kBytes.valueStop[static_cast<unsigned char>(*p)])
            ++p;
        if (p == end)
            return false;
        const char c = *p;
        if (c == quote)
            break;
        if (c == '"' || c == '\'') {
            ++p;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            if (!SkipUtf8())
                return false;
        } else if (c == '&' || c == '\t' || c == '\n' || c == '\r') {
            // Literal white space becomes a space, a CR LF pair one space;
            // white space from a reference stays as it is.
            resolved = true;
            if (!Resolve(valueText, piece, ' '))
                return false;
        } else {
            return false;
        }
    }
    if (resolved) {
        valueText.append(piece, p);
        // The text may still move: the value is pointed at it once all are read.
        resolvedValues.push_back({attributes.size(), offset, valueText.size() - offset});
        attributes.push_back({name, std::string_view()});
    } else {
        attributes.push_back({name, std::string_view(from, static_cast<size_t>(p - from))});
    }
    ++p;
    return true;
}

bool Reader::EndTag()
{
    const std::string_view name = open.back();
    if (static_cast<size_t>(end - p) < name.size() || std::memcmp(p, name.data(), name.size()) != 0)
        return false;
    p += name.size();
    if (p < end && kBytes.name[static_cast<unsigned char>(*p)])
        return false;
    SkipSpace();
    if (!Literal(">"))
        return false;
    open.pop_back();
    return Handled(handler.OnEnd(name));
}

bool Reader::Text()
{
    const char* const from = p;
    const char* piece = p;
    bool resolved = false;
    text.clear();
    for (;;) {
        while (p < end && !kBytes.textStop[static_cast<unsigned char>(*p)])
            ++p;
        if (p == end)
            return false;
        const char c = *p;
        if (c == '<')
            break;
        if (static_cast<unsigned char>(c) >= 0x80) {
            if (!SkipUtf8())
                return false;
        } else if (c == ']') {
            if (end - p >= 3 && p[1] == ']' && p[2] == '>')
                return false;
            ++p;
        } else if (c == '&' || c == '\r') {
            resolved = true;
            if (!Resolve(text, piece, '\n'))
                return false;
        } else {
            return false;
        }
    }
    if (!resolved)
        return Handled(handler.OnText(std::string_view(from, static_cast<size_t>(p - from))));
    text.append(piece, p);
    return Handled(handler.OnText(text));
}

bool Reader::Reference(std::string& out)
{
    ++p; // '&'
    const char* semicolon = static_cast<const char*>(std::memchr(p, ';', std::min<size_t>(end - p, 12)));
    if (!semicolon)
        return false;
    const std::string_view body(p, static_cast<size_t>(semicolon - p));
    p = semicolon + 1;
    static const std::pair<std::string_view, char> kPredefined[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, c] : kPredefined)
        if (body == entity) {
            out += c;
            return true;
        }
    if (body.size() < 2 || body[0] != '#')
        return false;
    const bool hex = body[1] == 'x';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty())
        return false;
    uint32_t code = 0;
    for (const char d : digits) {
        uint32_t value;
        if (d >= '0' && d <= '9')
            value = static_cast<uint32_t>(d - '0');
        else if (hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f')
            value = static_cast<uint32_t>((d | 0x20) - 'a' + 10);
        else
            return false;
        code = code * (hex ? 16 : 10) + value;
        if (code > 0x10FFFF)
            return false;
    }
    if (!IsXmlChar(code))
        return false;
    AppendUtf8(out, code);
    return true;
}

} // namespace

XmlPlainResult ReadPlainXml(std::string_view bytes, XmlPlainHandler& handler)
{
    return Reader(bytes, handler).Run();
}
