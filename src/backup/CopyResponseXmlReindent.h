// Structured XML without building the toolkit's document: the response is
// read by the plain reader when it is a page as the service writes it, and
// otherwise parsed with the same parser the toolkit's XML document uses
// (expat), fed in the same pieces; either way it is written out as the
// document's Save would write it with an indentation step of 2. The record
// count is read as from the document.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <wx/string.h>

#include "Common/XmlLoad.h"

class wxXmlDocument;

enum class XmlReindent {
    Written,         // done; `out` holds the text (when asked for), `count` is set
    NotLoadable,     // not well-formed or nested too deeply; the reason is logged
    TooLargeToWrite, // the indentation would blow the text up; logged
    LeftToToolkit,   // a document type declaration or another encoding (also one expat
                     // does not know, which the toolkit converts); nothing logged
};

// The declaration structured XML starts with: the toolkit's for a document
// without one, whatever the page's own declaration says.
inline constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The toolkit's document made to write that declaration (an encoding other
// than UTF-8 stays, as the text is written in it).
void UseStructuredXmlDeclaration(wxXmlDocument& document);

// Reads `path` and, when `out` is given, puts the structured text into it.
// Logs what the toolkit's document logs for a file that is not well-formed.
// On Written, `count` holds what QBOnline::ReadQueryNumResults reads from the
// document (0 when it cannot).
XmlReindent ReindentXmlFile(const wxString& path, std::string* out, int& count);

// The same for a page already read whole into `bytes`. Without `plainFirst`
// the plain reader is not tried again: expat reads the page.
XmlReindent ReindentXml(const std::string& bytes, std::string* out, int& count, bool plainFirst = true);

// For a page that the plain reader takes on whole (Common/XmlPlainReader.h),
// hands its structured text to `write` in pieces of about a megabyte instead
// of keeping it whole; `write` answers false to stop. False for any other
// page, or when `write` stopped: what was written is then to be discarded.
// On true, `count` is set as by ReindentXmlFile.
using XmlTextWriter = std::function<bool(std::string_view piece)>;
bool ReindentPlainXmlTo(const std::string& bytes, const XmlTextWriter& write, int& count);

// Documents nested deeper than this are refused, in XML as in JSON (the JSON
// parser's own limit), rather than indented into an enormous file.
const size_t kMaxStructuredDepth = kMaxXmlDepth;

// False when the program was built without direct access to the parser; the
// copy then always takes the toolkit's way.
bool XmlReindentAvailable();
