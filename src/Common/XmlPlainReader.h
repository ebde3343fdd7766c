// A reader for XML as the service writes it: an optional declaration, then
// elements with attributes and text, with the predefined and character
// references, in UTF-8. It reads such a page many times faster than a full
// parser does, because it takes on nothing else: a comment, a processing
// instruction, a CDATA section, a document type, a name beyond ASCII, another
// encoding, and every document that is not well-formed are declined, not
// judged, and are left to the full parser (expat).
//
// What it reads, it reports as expat reports it: attribute values
// normalised, references resolved, line ends made line feeds. Only text
// comes in one piece per run between two tags, where expat splits it.
#pragma once

#include <string_view>
#include <vector>

struct XmlAttribute {
    std::string_view name;
    std::string_view value;
};

class XmlPlainHandler {
public:
    // The declaration's version and encoding as written; the encoding is
    // empty when it is not given. Not called for a document without one.
    virtual void OnDeclaration(std::string_view version, std::string_view encoding) = 0;
    // Each answers false to stop the reading.
    virtual bool OnStart(std::string_view name, const std::vector<XmlAttribute>& attributes) = 0;
    virtual bool OnEnd(std::string_view name) = 0;
    // A run of text inside the root element, never empty.
    virtual bool OnText(std::string_view text) = 0;

protected:
    ~XmlPlainHandler() = default;
};

enum class XmlPlainResult {
    Read,     // well-formed and read to its end
    Declined, // outside what this reader takes on, or not well-formed
    Stopped,  // a handler answered false
};

// What is handed to `handler` is valid only during the call.
XmlPlainResult ReadPlainXml(std::string_view bytes, XmlPlainHandler& handler);
