#include "backup/CopyResponseXmlReindent.h"

#include <wx/xml/xml.h>

#if defined(QV_HAVE_EXPAT) && __has_include(<expat.h>)
#define QV_XML_REINDENT 1
#endif

#ifdef QV_XML_REINDENT

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include <expat.h>
#include <wx/log.h>
#include <wx/translation.h>
#include <wx/xml/xml.h>

#include "Common/FileBytes.h"
#include "Common/TextSink.h"
#include "Common/XmlPlainReader.h"
#include "QBCommon/QBOnline.h"
#include "backup/CopyResponseOutput.h"

// What the toolkit's document does, and therefore what this writer does:
//
// Loading reads the file in pieces of 1024 bytes and hands each to expat.
// Character data arrives in several calls (expat splits it at line breaks,
// references and the ends of the pieces). A call that does not continue a
// text node and holds only spaces, tabs, CRs and LFs is dropped; otherwise it
// starts a text node, and the following calls up to the next markup are
// added to it. So a text "\n  abc" loses its leading "\n" but keeps "  abc".
// Text in a CDATA section always goes into the section.
//
// Saving writes `<?xml version="V" encoding="E"?>`, V and E as found in the
// file's declaration ("1.0" and "UTF-8" without one). This writer always
// writes "1.0" and "UTF-8", which is what it reads and writes: a declaration
// copied as it came may not be well-formed (version=""). Then each top-level
// node after a line feed, and a final line feed. An element without children
// is `<name attr="v"/>`; with children, every child that is not a text node
// starts on a new line indented by 2 spaces per level, and the end tag gets
// its own indented line unless the last child is text. Text escapes < > & and
// CR; attribute values also " tab and LF, as character references. Comments,
// processing instructions and CDATA sections are written as they came.

namespace {

const size_t kPiece = 1024; // the toolkit's read size
const size_t kIndentStep = 2;
// The pieces handed to a writer: large enough that writing costs little,
// small enough that a page's text is never held whole.
const size_t kWritePiece = size_t(1) << 20;

// The white space of a text node that the toolkit drops.
bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class Reindenter final : private XmlPlainHandler {
public:
    // With `writer`, the text goes to it in pieces, and `output` holds only
    // the latest.
    explicit Reindenter(std::string* output, const XmlTextWriter* writer = nullptr) : write(writer)
    {
        if (output) {
            output->clear();
            out.emplace(*output);
        }
    }

    // The page as the service writes it, read without expat. False when the
    // plain reader declines it or stops; the page then goes expat's way, with
    // a new Reindenter.
    bool RunPlain(const std::string& bytes);
    XmlReindent Run(const std::string& bytes);
    int Count() const;

private:
    struct Level {
        bool hasChildren = false;
        bool lastIsText = false;
    };

    static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** atts);
    static void XMLCALL OnEnd(void* self, const XML_Char* name);
    static void XMLCALL OnText(void* self, const XML_Char* s, int len);
    static void XMLCALL OnCdataStart(void* self);
    static void XMLCALL OnCdataEnd(void* self);
    static void XMLCALL OnComment(void* self, const XML_Char* data);
    static void XMLCALL OnPI(void* self, const XML_Char* target, const XML_Char* data);
    static void XMLCALL OnDefault(void* self, const XML_Char* s, int len);
    static void XMLCALL OnDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int);

    void OnDeclaration(std::string_view version, std::string_view encoding) override;
    bool OnStart(std::string_view name, const std::vector<XmlAttribute>& attributes) override;
    bool OnEnd(std::string_view name) override;
    bool OnText(std::string_view text) override;

    void Prepare(size_t inputSize);
    // Hands the text so far to the writer once it holds `atLeast` bytes.
    // False when the writer stops.
    bool Flush(size_t atLeast);
    // The events of both parsers.
    void StartTag(std::string_view name);
    void Attribute(std::string_view name, std::string_view value);
    void EndStartTag();
    void EndElement(std::string_view name);
    void Text(const char* s, size_t len);

    // A node that is not text begins: closes the parent's start tag and
    // starts the node's line. Returns false at the top level.
    void BeginChild(bool isText);
    // Remembers the root's first child, which holds the record count.
    void NoteFirstChild(wxXmlNodeType type, std::string_view name);
    void Put(const char* text, size_t n)
    {
        if (out)
            out->Put(text, n);
    }
    void Put(std::string_view text) { Put(text.data(), text.size()); }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    void PutEscaped(const char* text, size_t n, bool attribute);
    void Unsupported();
    void PutIndent(size_t level);
    void Stop(bool& reason);

    // Where the text goes; empty once nothing is to be written.
    std::optional<TextSink> out;
    const XmlTextWriter* write;
    size_t flushed = 0; // bytes handed to the writer
    bool declared = false;
    size_t outputLimit = 0;
    XML_Parser parser = nullptr;
    std::vector<Level> levels; // open elements; empty at the top level
    bool textOpen = false;     // character data goes on into the last text node
    bool inCdata = false;
    bool unsupported = false;
    bool tooDeep = false;
    bool tooLarge = false;
    std::string encoding = "UTF-8";

    // The root and its first child, for the record count.
    std::string rootName;
    bool haveFirst = false;
    bool inFirst = false; // the first child's start tag is being read
    wxXmlNodeType firstType = wxXML_ELEMENT_NODE;
    std::string firstName;
    bool haveMaxResults = false;
    std::string maxResults;
};

void Reindenter::Stop(bool& reason)
{
    reason = true;
    if (parser)
        XML_StopParser(parser, XML_FALSE);
}

// What the toolkit takes on alone: writing stops, but the parse goes on to
// the end, so that a document the toolkit would build too deep or not at all
// is still caught here.
void Reindenter::Unsupported()
{
    unsupported = true;
    out.reset();
}

void Reindenter::PutIndent(size_t level)
{
    if (!out)
        return;
    out->Put('\n');
    out->Spaces(level * kIndentStep);
    if (flushed + out->Used() > outputLimit)
        Stop(tooLarge);
}

// What text and attribute values escape, as the toolkit escapes them.
struct EscapeTable {
    const char* text[256] = {};
    const char* attribute[256] = {};
    EscapeTable()
    {
        text['<'] = attribute['<'] = "&lt;";
        text['>'] = attribute['>'] = "&gt;";
        text['&'] = attribute['&'] = "&amp;";
        text['\r'] = attribute['\r'] = "&#xD;";
        attribute['"'] = "&quot;";
        attribute['\t'] = "&#x9;";
        attribute['\n'] = "&#xA;";
    }
};

const EscapeTable kEscapes;

void Reindenter::PutEscaped(const char* text, size_t n, bool attribute)
{
    if (!out)
        return;
    const char* const* const escapes = attribute ? kEscapes.attribute : kEscapes.text;
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        const char* const entity = escapes[static_cast<unsigned char>(text[i])];
        if (!entity)
            continue;
        out->Put(text + start, i - start);
        out->Put(entity, std::strlen(entity));
        start = i + 1;
    }
    out->Put(text + start, n - start);
}

void Reindenter::BeginChild(bool isText)
{
    textOpen = false;
    if (levels.empty()) {
        // The first node of the document: its declaration, read by now, goes
        // first.
        if (out && !declared) {
            declared = true;
            Put(kXmlDeclaration, std::strlen(kXmlDeclaration));
        }
        Put("\n", 1);
        return;
    }
    Level& parent = levels.back();
    if (!parent.hasChildren)
        Put(">", 1);
    parent.hasChildren = true;
    parent.lastIsText = isText;
    if (!isText)
        PutIndent(levels.size());
}

void Reindenter::NoteFirstChild(wxXmlNodeType type, std::string_view name)
{
    if (levels.size() != 1 || levels.back().hasChildren)
        return;
    haveFirst = true;
    inFirst = type == wxXML_ELEMENT_NODE;
    firstType = type;
    firstName = name;
}

void Reindenter::StartTag(std::string_view name)
{
    if (levels.empty() && rootName.empty())
        rootName = name;
    NoteFirstChild(wxXML_ELEMENT_NODE, name);
    BeginChild(false);
    Put("<", 1);
    Put(name);
}

void Reindenter::Attribute(std::string_view name, std::string_view value)
{
    if (inFirst && !haveMaxResults && name == "maxResults") {
        haveMaxResults = true;
        maxResults = value;
    }
    Put(" ", 1);
    Put(name);
    Put("=\"", 2);
    PutEscaped(value.data(), value.size(), true);
    Put("\"", 1);
}

void Reindenter::EndStartTag()
{
    inFirst = false;
    levels.emplace_back();
    if (levels.size() > kMaxStructuredDepth)
        Stop(tooDeep);
}

void Reindenter::EndElement(std::string_view name)
{
    textOpen = false;
    const Level level = levels.back();
    levels.pop_back();
    if (!level.hasChildren) {
        Put("/>", 2);
        return;
    }
    if (!level.lastIsText)
        PutIndent(levels.size());
    Put("</", 2);
    Put(name);
    Put(">", 1);
}

void Reindenter::Text(const char* s, size_t len)
{
    if (inCdata) {
        Put(s, len);
        return;
    }
    if (!textOpen) {
        if (std::all_of(s, s + len, IsWhite))
            return;
        if (levels.empty()) {
            // Character data outside the root never reaches this handler.
            Unsupported();
            return;
        }
        NoteFirstChild(wxXML_TEXT_NODE, "text");
        BeginChild(true);
        textOpen = true;
    }
    PutEscaped(s, len, false);
}

void XMLCALL Reindenter::OnStart(void* self, const XML_Char* name, const XML_Char** atts)
{
    Reindenter& r = *static_cast<Reindenter*>(self);
    r.StartTag(name);
    for (const XML_Char** a = atts; *a; a += 2)
        r.Attribute(a[0], a[1]);
    r.EndStartTag();
}

void XMLCALL Reindenter::OnEnd(void* self, const XML_Char* name)
{
    static_cast<Reindenter*>(self)->EndElement(name);
}

void XMLCALL Reindenter::OnText(void* self, const XML_Char* s, int len)
{
    static_cast<Reindenter*>(self)->Text(s, static_cast<size_t>(len));
}

void XMLCALL Reindenter::OnCdataStart(void* self)
{
    Reindenter& r = *static_cast<Reindenter*>(self);
    r.NoteFirstChild(wxXML_CDATA_SECTION_NODE, "cdata");
    r.BeginChild(false);
    r.Put("<![CDATA[");
    r.inCdata = true;
}

void XMLCALL Reindenter::OnCdataEnd(void* self)
{
    Reindenter& r = *static_cast<Reindenter*>(self);
    r.Put("]]>");
    r.inCdata = false;
    r.textOpen = false;
}

void XMLCALL Reindenter::OnComment(void* self, const XML_Char* data)
{
    Reindenter& r = *static_cast<Reindenter*>(self);
    r.NoteFirstChild(wxXML_COMMENT_NODE, "comment");
    r.BeginChild(false);
    r.Put("<!--");
    r.Put(data);
    r.Put("-->");
}

void XMLCALL Reindenter::OnPI(void* self, const XML_Char* target, const XML_Char* data)
{
    Reindenter& r = *static_cast<Reindenter*>(self);
    r.NoteFirstChild(wxXML_PI_NODE, target);
    r.BeginChild(false);
    r.Put("<?");
    r.Put(target);
    r.Put(" ", 1);
    r.Put(data);
    r.Put("?>");
}

// The toolkit takes the encoding from the declaration by finding `encoding=`
// in it and reading up to the next quote of the same kind.
void XMLCALL Reindenter::OnDefault(void* self, const XML_Char* s, int len)
{
    Reindenter& r = *static_cast<Reindenter*>(self);
    if (len <= 6 || std::memcmp(s, "<?xml ", 6) != 0)
        return;
    const std::string declaration(s, len);
    auto valueAfter = [&](const char* key, std::string& value) {
        const size_t at = declaration.find(key);
        if (at == std::string::npos)
            return;
        const size_t quoteAt = at + std::strlen(key);
        const std::string rest = declaration.substr(quoteAt + 1);
        value = rest.substr(0, rest.find(declaration[quoteAt]));
    };
    valueAfter("encoding=", r.encoding);
    // Another encoding would be written converted, and one that expat does
    // not know needs the toolkit's converters to be read at all.
    if (r.encoding.size() != 5 || strncasecmp(r.encoding.c_str(), "UTF-8", 5) != 0) {
        r.unsupported = true;
        XML_StopParser(r.parser, XML_FALSE);
    }
}

void XMLCALL Reindenter::OnDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    static_cast<Reindenter*>(self)->Unsupported();
}

void Reindenter::OnDeclaration(std::string_view, std::string_view declaredEncoding)
{
    if (!declaredEncoding.empty())
        encoding = declaredEncoding;
}

bool Reindenter::OnStart(std::string_view name, const std::vector<XmlAttribute>& attributes)
{
    StartTag(name);
    for (const XmlAttribute& attribute : attributes)
        Attribute(attribute.name, attribute.value);
    EndStartTag();
    return !tooDeep && !tooLarge && Flush(kWritePiece);
}

bool Reindenter::OnEnd(std::string_view name)
{
    EndElement(name);
    return !tooLarge && Flush(kWritePiece);
}

// Expat hands text over in pieces, split at line ends, references and the
// ends of the toolkit's 1024-byte reads, and the toolkit drops a piece of
// white space that starts a text node: a run of text that starts with white
// space and goes on with more keeps a part that only expat's split knows.
bool Reindenter::OnText(std::string_view text)
{
    if (IsWhite(text.front()) && !std::all_of(text.begin(), text.end(), IsWhite))
        return false;
    Text(text.data(), text.size());
    return Flush(kWritePiece);
}

bool Reindenter::Flush(size_t atLeast)
{
    if (!write || !out || out->Used() < atLeast)
        return true;
    flushed += out->Used();
    const bool written = (*write)(out->Since(0));
    out->Rewind(0);
    return written;
}

void Reindenter::Prepare(size_t inputSize)
{
    // Indentation grows with depth on every line; a page of records stays
    // within twice its size, a document built to blow up does not.
    outputLimit = 32 * inputSize + (64 << 20);
    if (out)
        out->Reserve(write ? kWritePiece + (64 << 10) : inputSize + inputSize / 2 + 4096);
}

bool Reindenter::RunPlain(const std::string& bytes)
{
    Prepare(bytes.size());
    if (ReadPlainXml(bytes, *this) != XmlPlainResult::Read || tooLarge || tooDeep)
        return false;
    if (out)
        out->Put('\n');
    return Flush(1);
}

XmlReindent Reindenter::Run(const std::string& bytes)
{
    parser = XML_ParserCreate(nullptr);
    if (!parser)
        return XmlReindent::LeftToToolkit;
    Prepare(bytes.size());
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    XML_SetCdataSectionHandler(parser, OnCdataStart, OnCdataEnd);
    XML_SetCommentHandler(parser, OnComment);
    XML_SetProcessingInstructionHandler(parser, OnPI);
    XML_SetStartDoctypeDeclHandler(parser, OnDoctype);
    XML_SetDefaultHandler(parser, OnDefault);

    bool ok = true;
    size_t at = 0;
    bool done;
    do {
        const size_t len = std::min(kPiece, bytes.size() - at);
        done = len < kPiece;
        if (XML_Parse(parser, bytes.data() + at, static_cast<int>(len), done) != XML_STATUS_OK) {
            ok = false;
            break;
        }
        at += len;
    } while (!done);

    XmlReindent result = XmlReindent::Written;
    const XML_Error error = ok ? XML_ERROR_NONE : XML_GetErrorCode(parser);
    if (tooDeep) {
        LogXmlTooDeep();
        result = XmlReindent::NotLoadable;
    } else if (tooLarge) {
        result = XmlReindent::TooLargeToWrite;
    } else if (error == XML_ERROR_ABORTED || error == XML_ERROR_UNKNOWN_ENCODING) {
        result = XmlReindent::LeftToToolkit; // an encoding the toolkit converts itself
    } else if (!ok) {
        // The toolkit's own entry for a file it cannot load.
        wxLogError(_("XML parsing error: '%s' at line %d"),
                   wxString(XML_ErrorString(XML_GetErrorCode(parser)), *wxConvCurrent),
                   static_cast<int>(XML_GetCurrentLineNumber(parser)));
        result = XmlReindent::NotLoadable;
    } else if (unsupported) {
        result = XmlReindent::LeftToToolkit;
    } else if (out) {
        out->Put('\n');
    }
    XML_ParserFree(parser);
    parser = nullptr;
    return result;
}

int Reindenter::Count() const
{
    // The reader is given a document with the same root and the same first
    // child, so that it decides, and logs, exactly as for the full document.
    wxXmlDocument document;
    wxXmlNode* root = new wxXmlNode(wxXML_ELEMENT_NODE, wxString::FromUTF8(rootName));
    document.SetRoot(root);
    if (haveFirst) {
        wxXmlNode* first = new wxXmlNode(root, firstType, wxString::FromUTF8(firstName));
        if (haveMaxResults)
            first->AddAttribute("maxResults", wxString::FromUTF8(maxResults));
    }
    int count = 0;
    QBOnline::ReadQueryNumResults(document, count);
    return count;
}

} // namespace

XmlReindent ReindentXmlFile(const wxString& path, std::string* out, int& count)
{
    count = 0;
    std::string& bytes = PageInputBuffer();
    if (!ReadFileBytes(path, bytes))
        return XmlReindent::LeftToToolkit;
    return ReindentXml(bytes, out, count);
}

XmlReindent ReindentXml(const std::string& bytes, std::string* out, int& count, bool plainFirst)
{
    count = 0;
    if (plainFirst) {
        Reindenter plain(out);
        if (plain.RunPlain(bytes)) {
            count = plain.Count();
            return XmlReindent::Written;
        }
    }
    Reindenter reindenter(out);
    const XmlReindent result = reindenter.Run(bytes);
    if (result == XmlReindent::Written)
        count = reindenter.Count();
    return result;
}

bool ReindentPlainXmlTo(const std::string& bytes, const XmlTextWriter& write, int& count)
{
    count = 0;
    std::string piece;
    Reindenter plain(&piece, &write);
    if (!plain.RunPlain(bytes))
        return false;
    count = plain.Count();
    return true;
}

bool XmlReindentAvailable()
{
    return true;
}

#else

XmlReindent ReindentXmlFile(const wxString&, std::string*, int& count)
{
    count = 0;
    return XmlReindent::LeftToToolkit;
}

XmlReindent ReindentXml(const std::string&, std::string*, int& count, bool)
{
    count = 0;
    return XmlReindent::LeftToToolkit;
}

bool ReindentPlainXmlTo(const std::string&, const XmlTextWriter&, int& count)
{
    count = 0;
    return false;
}

bool XmlReindentAvailable()
{
    return false;
}

#endif

void UseStructuredXmlDeclaration(wxXmlDocument& document)
{
    document.SetVersion("1.0");
    if (document.GetFileEncoding().IsSameAs("UTF-8", false))
        document.SetFileEncoding("UTF-8");
}
