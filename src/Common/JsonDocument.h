// A parsed JSON document: the simdjson parser and the root value it produced.
// A simdjson value lives only as long as its parser, so the two travel
// together and the document is neither copied nor moved once parsed.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <simdjson.h>
#include <wx/string.h>

class JsonDocument {
public:
    JsonDocument();
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    // Parses `text`. On failure returns false and puts the parser's message
    // into `error`; the document is then invalid.
    bool Parse(std::string_view text, std::string& error);

    bool IsValid() const { return valid; }
    // The root value; only meaningful while IsValid().
    simdjson::dom::element Root() const { return root; }

    void Clear();

    // Overwrites what parsing copied of the text (the padded input and the
    // decoded strings) and clears the document: for answers that hold
    // secrets. The destructor does it for documents made with `secret`.
    void Wipe();
    explicit JsonDocument(bool secret);
    ~JsonDocument();

private:
    std::unique_ptr<simdjson::dom::parser> parser;
    std::string input; // the text with the parser's padding behind it
    bool secret = false;
    simdjson::dom::element root;
    bool valid = false;
};

// Text form of a JSON value as the rest of the program reads it: a string as
// it stands, "null", "true", "false", integers in decimal, doubles through
// FormatDouble; objects and arrays give the empty text.
wxString JsonValueText(simdjson::dom::element value);
std::string JsonValueTextUTF8(simdjson::dom::element value);

// Member lookup that never throws: false when `value` is no object or lacks
// the member.
bool JsonMember(simdjson::dom::element value, std::string_view name, simdjson::dom::element& member);
