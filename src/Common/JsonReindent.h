// Structured JSON straight from the page's text: the bytes that
// WriteStyledJson writes for the parsed document, produced in one pass over
// the text without building the document, plus the few facts about the page
// that the copies read from it.
//
// Numbers beyond 64-bit integers and doubles keep the text they are written
// with. It vouches only for documents it fully understands: well-formed JSON
// with valid UTF-8, no numbers too small for a double, no lone surrogates, no
// control characters left unescaped, nesting up to a thousand levels. For anything else it answers false, and the
// caller takes the document parser's way, which gives today's messages for faulty pages and today's text for unusual
// ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct JsonPageFacts {
    bool rootIsObject = false;
    // A member of the root named "Fault" or "fault".
    bool hasFault = false;
    // A member of the root whose value is an object.
    bool holdsObject = false;
    // A member of the root named "QueryResponse".
    bool queryResponseFound = false;
    // The text of the first QueryResponse's first maxResults, as
    // JsonValueTextUTF8 gives it; found tells whether there is one.
    bool maxResultsFound = false;
    std::string maxResults;
    // The first QueryResponse's first totalCount as it is written (a
    // string with its quotes), empty for an object or array.
    bool totalCountFound = false;
    std::string totalCount;
};

// Appends the styled text of `text` to `*out` (or only checks the document
// when `out` is null) and fills `facts`. False when the document is not one
// it vouches for, or when the indentation of the styled text would exceed
// `maxSpaces`; `*out` then holds a partial text that the caller discards.
bool ReindentJson(std::string_view text, std::string* out, JsonPageFacts& facts, size_t maxSpaces = SIZE_MAX);

// Hands the styled text to `write` in pieces of about a megabyte instead of
// keeping it whole; `write` answers false to stop. False as above, or when
// `write` stopped; what was written is then to be discarded.
using JsonTextWriter = std::function<bool(std::string_view piece)>;
bool ReindentJsonTo(std::string_view text, const JsonTextWriter& write, JsonPageFacts& facts,
                    size_t maxSpaces = SIZE_MAX);
