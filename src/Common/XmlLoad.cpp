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
    const size_t piece = 1 << 20;
    for (size_t at = 0; !count.tooDeep;) {
        const size_t len = std::min(piece, bytes.size() - at);
        const bool last = at + len == bytes.size();
        if (XML_Parse(count.parser, bytes.data() + at, static_cast<int>(len), last) != XML_STATUS_OK || last)
            break;
        at += len;
    }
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
    // In pieces, so that the parser stops soon after the first child.
    const size_t piece = 1 << 12;
    bool ok = false;
    for (size_t at = 0;;) {
        const size_t len = std::min(piece, bytes.size() - at);
        const bool last = at + len == bytes.size();
        if (XML_Parse(top.parser, bytes.data() + at, static_cast<int>(len), last) != XML_STATUS_OK) {
            ok = !firstChild.empty();
            break;
        }
        if (last) {
            ok = !root.empty();
            break;
        }
        at += len;
    }
    XML_ParserFree(top.parser);
    return ok;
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
    if (ReadFileBytes(path, bytes) && !XmlDepthWithin(bytes)) {
        LogXmlTooDeep();
        return false;
    }
    std::unique_ptr<wxLogNull> silence(quiet ? new wxLogNull : nullptr);
    return document.Load(path, "UTF-8");
}
