// Appending to a string through a write position, for writers that put a
// page's text together from millions of small pieces: the string grows in
// large steps, and each piece is a copy without std::string's checks.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

class TextSink {
public:
    // Appends after what `text` holds; `text` gets its final size when the
    // sink is destroyed.
    explicit TextSink(std::string& text) : out(text), used(text.size()) {}
    ~TextSink() { out.resize(used); }
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    char* Room(size_t n)
    {
        if (used + n > out.size()) {
            // Every byte resized is written (zeroed), so the size is kept
            // near what is used: it doubles, but by a megabyte at most.
            const size_t step = std::min(std::max(out.size(), size_t(4096)), size_t(1) << 20);
            out.resize(used + n + step);
        }
        return &out[used];
    }
    // Room for `n` more bytes without moving the text, not yet written.
    void Reserve(size_t n) { out.reserve(used + n); }
    void Put(char c) { *Room(1) = c, ++used; }
    void Put(const char* text, size_t n)
    {
        std::memcpy(Room(n), text, n);
        used += n;
    }
    void Spaces(size_t n)
    {
        std::memset(Room(n), ' ', n);
        used += n;
    }
    size_t Used() const { return used; }
    std::string_view Since(size_t start) const { return std::string_view(out.data() + start, used - start); }
    void Rewind(size_t to) { used = to; }

private:
    std::string& out;
    size_t used;
};
