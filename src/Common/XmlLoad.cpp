#include "Common/XmlLoad.h"

#include <algorithm>
#include <memory>
#include <string>

#include <expat.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "Common/FileBytes.h"

namespace {

struct DepthCount {
    XML_Parser parser;
    size_t depth = 0;
    size_t limit;
    bool tooDeep = false;
};

void XMLCALL OnStart(void* data, const XML_Char*, const XML_Char**)
{
    DepthCount& count = *static_cast<DepthCount*>(data);
    if (++count.depth > count.limit) {
        count.tooDeep = true;
        XML_StopParser(count.parser, XML_FALSE);
    }
}

void XMLCALL OnEnd(void* data, const XML_Char*)
{
    --static_cast<DepthCount*>(data)->depth;
}

// Only the markup matters for the depth, and it is ASCII in every encoding
// the toolkit reads, so an encoding expat does not know is read byte by byte.
int XMLCALL OnUnknownEncoding(void*, const XML_Char*, XML_Encoding* info)
{
    for (int i = 0; i < 256; ++i)
        info->map[i] = i;
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// Feeds `bytes` to `parser` in pieces of `piece` bytes, so that a handler's
// stop ends the work soon. False at the first piece refused: an error, or
// such a stop.
bool ParseInPieces(XML_Parser parser, const std::string& bytes, size_t piece)
{
    for (size_t at = 0;;) {
        const size_t len = std::min(piece, bytes.size() - at);
        const bool last = at + len == bytes.size();
        if (XML_Parse(parser, bytes.data() + at, static_cast<int>(len), last) != XML_STATUS_OK)
            return false;
        if (last)
            return true;
        at += len;
    }
}

} // namespace

bool XmlDepthWithin(const std::string& bytes, size_t limit)
{
    DepthCount count;
    count.limit = limit;
    count.parser = XML_ParserCreate(nullptr);
    if (!count.parser)
        return false;
    XML_SetUserData(count.parser, &count);
    XML_SetElementHandler(count.parser, OnStart, OnEnd);
    XML_SetUnknownEncodingHandler(count.parser, OnUnknownEncoding, nullptr);
    ParseInPieces(count.parser, bytes, 1 << 20);
    XML_ParserFree(count.parser);
    return !count.tooDeep;
}

namespace {

struct TopNames {
    XML_Parser parser;
    size_t depth = 0;
    std::string* root;
    std::string* firstChild;
};

void XMLCALL OnTopStart(void* data, const XML_Char* name, const XML_Char**)
{
    TopNames& top = *static_cast<TopNames*>(data);
    if (++top.depth == 1) {
        *top.root = name;
    } else {
        *top.firstChild = name;
        XML_StopParser(top.parser, XML_FALSE);
    }
}

void XMLCALL OnTopEnd(void* data, const XML_Char*)
{
    --static_cast<TopNames*>(data)->depth;
}

} // namespace

bool ReadXmlTopNames(const std::string& bytes, std::string& root, std::string& firstChild)
{
    root.clear();
    firstChild.clear();
    TopNames top{XML_ParserCreate(nullptr), 0, &root, &firstChild};
    if (!top.parser)
        return false;
    XML_SetUserData(top.parser, &top);
    XML_SetElementHandler(top.parser, OnTopStart, OnTopEnd);
    XML_SetUnknownEncodingHandler(top.parser, OnUnknownEncoding, nullptr);
    // A document without child elements is read to its end; otherwise the
    // parse is stopped at the first child.
    const bool ok = ParseInPieces(top.parser, bytes, 1 << 12) ? !root.empty() : !firstChild.empty();
    XML_ParserFree(top.parser);
    return ok;
}

namespace {

struct EntityFinder {
    XML_Parser parser;
    std::string* name;
    bool found = false;

    void Found(const XML_Char* entity, int len)
    {
        if (found)
            return;
        found = true;
        name->assign(entity, static_cast<size_t>(len));
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL OnSkippedEntity(void* data, const XML_Char* entity, int isParameter)
{
    if (!isParameter)
        static_cast<EntityFinder*>(data)->Found(entity, static_cast<int>(std::char_traits<char>::length(entity)));
}

// Text, with its predefined and character references read, goes here and not
// to the default handler.
void XMLCALL OnText(void*, const XML_Char*, int) {}

// With a default handler the parser does not expand a declared entity in
// text but hands its reference here.
void XMLCALL OnUnexpanded(void* data, const XML_Char* s, int len)
{
    if (len > 2 && s[0] == '&' && s[1] != '#' && s[len - 1] == ';')
        static_cast<EntityFinder*>(data)->Found(s + 1, len - 2);
}

} // namespace

bool XmlRefersToDeclaredEntity(const std::string& bytes, std::string& name)
{
    name.clear();
    // Only a document type declaration can declare one.
    if (bytes.find("<!DOCTYPE") == std::string::npos)
        return false;
    EntityFinder finder{XML_ParserCreate(nullptr), &name};
    if (!finder.parser)
        return false;
    XML_SetUserData(finder.parser, &finder);
    XML_SetDefaultHandler(finder.parser, OnUnexpanded);
    XML_SetCharacterDataHandler(finder.parser, OnText);
    XML_SetSkippedEntityHandler(finder.parser, OnSkippedEntity);
    XML_SetUnknownEncodingHandler(finder.parser, OnUnknownEncoding, nullptr);
    ParseInPieces(finder.parser, bytes, 1 << 20);
    XML_ParserFree(finder.parser);
    return finder.found;
}

void LogXmlTooDeep()
{
    wxLogError("XML document nested too deeply (more than %u levels)", static_cast<unsigned>(kMaxXmlDepth));
}

bool LoadXmlFile(wxXmlDocument& document, const wxString& path, bool quiet)
{
    std::string bytes;
    // A file that cannot be read is left to the toolkit's load, which
    // reports it.
    if (ReadFileBytes(path, bytes)) {
        if (!XmlDepthWithin(bytes)) {
            LogXmlTooDeep();
            return false;
        }
        std::string entity;
        if (XmlRefersToDeclaredEntity(bytes, entity)) {
            wxLogError("XML document refers to the entity \"%s\" of its document type declaration, whose text "
                       "cannot be kept; it is refused",
                       wxString::FromUTF8(entity));
            return false;
        }
    }
    std::unique_ptr<wxLogNull> silence(quiet ? new wxLogNull : nullptr);
    return document.Load(path, "UTF-8");
}
