// Writing a Unicode code point as UTF-8.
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
