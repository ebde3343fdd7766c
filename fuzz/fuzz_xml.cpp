// Structured XML two ways: the re-indenter that runs the parser itself and
// the toolkit's document behind the depth check. Whatever the re-indenter
// writes must be the document's own Save, byte for byte, with the same record
// count; what it finds not loadable the toolkit must not load either, and no
// document beyond the depth limit may reach the toolkit's tree. The plain
// reader, which the re-indenter tries first, must read nothing the toolkit
// does not load.
#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "Common/XmlLoad.h"
#include "Common/XmlPlainReader.h"
#include "FuzzSupport.h"
#include "QBCommon/QBOnline.h"
#include "backup/CopyResponseXmlReindent.h"

namespace {

struct Ignore final : XmlPlainHandler {
    void OnDeclaration(std::string_view, std::string_view) override {}
    bool OnStart(std::string_view, const std::vector<XmlAttribute>&) override { return true; }
    bool OnEnd(std::string_view) override { return true; }
    bool OnText(std::string_view) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSetUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const wxString path = FuzzPath("response.xml");
    FuzzWriteFile(path, bytes);

    std::string text;
    int count = -1;
    const XmlReindent outcome = ReindentXmlFile(path, &text, count);
    int checkedCount = -1;
    if (ReindentXmlFile(path, nullptr, checkedCount) != outcome)
        FuzzFail("checking a document and writing it disagree");
    if (outcome == XmlReindent::Written && checkedCount != count)
        FuzzFail("checking a document and writing it count differently");

    wxXmlDocument document;
    const bool loaded = LoadXmlFile(document, path, true) && document.GetRoot();
    if (loaded && !XmlDepthWithin(bytes))
        FuzzFail("a document nested beyond the limit was loaded");
    std::string entity;
    if (loaded && XmlRefersToDeclaredEntity(bytes, entity))
        FuzzFail("a document referring to a declared entity was loaded");
    if (outcome == XmlReindent::NotLoadable && loaded)
        FuzzFail("the toolkit loads a document the re-indenter found not loadable");
    Ignore ignore;
    if (!loaded && ReadPlainXml(bytes, ignore) == XmlPlainResult::Read)
        FuzzFail("the plain reader read a document the toolkit does not load");
    if (!loaded) {
        if (outcome == XmlReindent::Written)
            FuzzFail("the re-indenter took on a document the toolkit does not load");
        return 0;
    }

    wxMemoryOutputStream memory;
    UseStructuredXmlDeclaration(document);
    document.Save(memory, 2);
    int toolkitCount = 0;
    QBOnline::ReadQueryNumResults(document, toolkitCount);
    if (outcome != XmlReindent::Written)
        return 0;
    std::string saved(memory.GetSize(), '\0');
    if (!saved.empty())
        memory.CopyTo(&saved[0], saved.size());
    if (text != saved)
        FuzzFail("the re-indenter's text differs from the toolkit's Save");
    if (count != toolkitCount)
        FuzzFail("the re-indenter's record count differs from the toolkit's");
    return 0;
}
