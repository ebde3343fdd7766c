// Writing a Unicode code point as UTF-8, and reading UTF-8 strictly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Puts code point `c` (below 0x110000) into `bytes`; returns how many bytes
// it takes, 1 to 4.
inline size_t EncodeUtf8(uint32_t c, char bytes[4])
{
    if (c < 0x80) {
        bytes[0] = static_cast<char>(c);
        return 1;
    }
    size_t length;
    if (c < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (c >> 6));
        length = 2;
    } else if (c < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (c >> 12));
        bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        length = 3;
    } else {
        bytes[0] = static_cast<char>(0xF0 | (c >> 18));
        bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        length = 4;
    }
    bytes[length - 1] = static_cast<char>(0x80 | (c & 0x3F));
    return length;
}

inline void AppendUtf8(std::string& out, uint32_t c)
{
    char bytes[4];
    out.append(bytes, EncodeUtf8(c, bytes));
}

// Decodes one UTF-8 sequence at `p` (before `end`); returns its length, or 0
// when the bytes there are not a valid, shortest-form sequence.
inline size_t DecodeUtf8(const unsigned char* p, const unsigned char* end, uint32_t& c)
{
    const unsigned char lead = *p;
    size_t length;
    uint32_t minimum;
    if (lead < 0x80) {
        c = lead;
        return 1;
    } else if (lead >= 0xC2 && lead < 0xE0) {
        length = 2;
        minimum = 0x80;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
        minimum = 0x800;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4;
        minimum = 0x10000;
        c = lead & 0x07;
    } else {
        return 0;
    }
    if (static_cast<size_t>(end - p) < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
        return 0;
    return length;
}

// Whether all of `bytes` is valid, shortest-form UTF-8 of Unicode code
// points (no surrogates, nothing beyond U+10FFFF).
inline bool IsValidUtf8(const std::string& bytes)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = p + bytes.size();
    uint32_t c = 0;
    while (p < end) {
        const size_t length = DecodeUtf8(p, end, c);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}
