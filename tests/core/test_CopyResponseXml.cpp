// Structured XML must be the toolkit's serialisation byte for byte, whichever
// way it is produced: every recorded sample and a few hundred generated
// documents full of the awkward cases are compared with wxXmlDocument's own
// Load and Save.
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/wfstream.h>
#include <wx/xml/xml.h>

#include "Common/XmlLoad.h"
#include "Common/XmlPlainReader.h"
#include "QBCommon/QBOnline.h"
#include "backup/CopyResponseXmlReindent.h"
#include "backup/WorkerThread.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

struct Reference {
    bool loaded = false;
    std::string text;
    int count = 0;
};

Reference ToolkitReference(const wxString& path)
{
    Reference r;
    wxLogNull quiet;
    wxXmlDocument document;
    if (!document.Load(path, "UTF-8") || !document.GetRoot())
        return r;
    r.loaded = true;
    UseStructuredXmlDeclaration(document);
    // Through a file: a memory stream grows by small steps, which takes
    // minutes for a page of megabytes under the address sanitizer.
    const wxString saved = wxFileName::CreateTempFileName("qv-toolkit");
    {
        wxFileOutputStream file(saved);
        wxBufferedOutputStream buffered(file, 1 << 20);
        document.Save(buffered, 2);
    }
    r.text = ReadFileBytes(saved);
    wxRemoveFile(saved);
    QBOnline::ReadQueryNumResults(document, r.count);
    return r;
}

// Copies `path` as structured XML and checks it against the toolkit. Returns
// whether the fast way took the document on.
bool CheckAgainstToolkit(const TempDir& dir, const wxString& path, const std::string& what)
{
    const Reference reference = ToolkitReference(path);
    EXPECT_TRUE(reference.loaded) << what;

    std::string text;
    int fastCount = -1;
    const bool fast = ReindentXmlFile(path, &text, fastCount) == XmlReindent::Written;
    if (fast) {
        EXPECT_EQ(text, reference.text) << what;
        EXPECT_EQ(fastCount, reference.count) << what;
    }

    std::unique_ptr<WorkerThread> worker(new WorkerThread(nullptr));
    int count = -1;
    LogCapture log;
    EXPECT_TRUE(worker->CopyResponseToXML(wxFileName(path), wxFileName(dir.File("out")), count)) << what;
    EXPECT_EQ(ReadFileBytes(dir.File("out.xml")), reference.text) << what;
    EXPECT_EQ(count, reference.count) << what;
    return fast;
}

// Generated documents: nesting, attributes and text with everything the
// parser normalises or splits, at sizes that cross many 1024-byte pieces.
// A plain document keeps to what the service writes: no comments, processing
// instructions, CDATA sections or names beyond ASCII, only XML 1.0, and no
// text that starts with white space and goes on with more.
class DocumentMaker {
public:
    explicit DocumentMaker(unsigned seed, bool plain = false) : random(seed), plain(plain) {}

    std::string Make(size_t targetSize)
    {
        std::string doc;
        const size_t declaration = Pick(6);
        switch (plain && declaration == 4 ? 1 : declaration) {
        case 0:
            break;
        case 1:
            doc += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
            break;
        case 2:
            doc += "<?xml version='1.0' encoding='utf-8' standalone='yes'?>\r\n";
            break;
        case 3:
            doc += "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n";
            break;
        case 4:
            doc += "<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n";
            break;
        default:
            doc += "\xEF\xBB\xBF";
            break;
        }
        if (!plain && Pick(3) == 0)
            doc += Pick(2) ? "<!-- before the root -->\n" : "<?note before the root?>";
        budget = targetSize;
        Element(doc, 0);
        if (!plain && Pick(3) == 0)
            doc += Pick(2) ? "\n<!--after-->" : "<?after x?>\n";
        if (plain && Pick(3) == 0)
            doc += "\r\n \t";
        return doc;
    }

    // Records in one root, as a page of the service holds them.
    std::string MakePage(size_t targetSize)
    {
        std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Page>";
        while (doc.size() < targetSize) {
            budget = doc.size() + 20000;
            Element(doc, 1);
        }
        return doc + "</Page>";
    }

private:
    size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }

    std::string Name()
    {
        static const char* const names[] = {"Invoice", "Line", "Amount", "ns:Ref", "a", "x-y.z", "_q", "Caf\xC3\xA9"};
        return names[Pick(plain ? 7 : 8)];
    }

    std::string Text(bool attribute)
    {
        static const char* const pieces[] = {"word",
                                             " ",
                                             "  ",
                                             "\n",
                                             "\r\n",
                                             "\r",
                                             "\t",
                                             "&amp;",
                                             "&lt;",
                                             "&gt;",
                                             "&quot;",
                                             "&apos;",
                                             "&#13;",
                                             "&#x9;",
                                             "&#10;",
                                             "&#xD;&#xA;",
                                             "\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x98\x80",
                                             "'",
                                             ">",
                                             "]",
                                             "50.00",
                                             "\xC2\xBF\xC2\xBF"};
        std::string text = plain && !attribute ? "x" : "";
        const size_t n = Pick(12);
        for (size_t i = 0; i < n; ++i) {
            std::string piece = pieces[Pick(22)];
            if (attribute && piece == "'")
                piece = "&apos;";
            text += piece;
        }
        if (!attribute && Pick(8) == 0)
            text += std::string(Pick(1500), Pick(2) ? ' ' : 'x'); // long runs across pieces
        for (size_t at; plain && (at = text.find("]]>")) != std::string::npos;)
            text.replace(at + 2, 1, "&gt;");
        return text;
    }

    void Element(std::string& doc, int depth)
    {
        const std::string name = Name();
        doc += "<" + name;
        for (size_t i = 0, n = Pick(3); i < n; ++i)
            doc += " at" + std::to_string(i) + (Pick(2) ? "=\"" + Text(true) + "\"" : "='" + Text(true) + "'");
        if (Pick(6) == 0) {
            doc += Pick(2) ? "/>" : "></" + name + ">";
            return;
        }
        doc += ">";
        const size_t children = depth > 6 || doc.size() > budget ? 0 : 1 + Pick(depth < 2 ? 40 : 6);
        for (size_t i = 0; i < children && doc.size() < budget; ++i) {
            switch (Pick(10)) {
            case 0:
                doc += Text(false);
                break;
            case 1:
                doc += "\n" + std::string(Pick(8), ' ');
                if (plain)
                    Element(doc, depth + 1);
                break;
            case 2:
                if (plain) {
                    Element(doc, depth + 1);
                    break;
                }
                doc += "<![CDATA[" + std::string(Pick(2) ? " \n x <&> " : "") + "]]>";
                break;
            case 3:
                if (plain) {
                    doc += "\r\n\t";
                    Element(doc, depth + 1);
                    break;
                }
                doc += "<!--" + std::string(Pick(2) ? " c&<> " : "") + "-->";
                break;
            case 4:
                if (plain) {
                    doc += Text(false);
                    break;
                }
                doc += Pick(2) ? "<?pi data here?>" : "<?empty?>";
                break;
            default:
                Element(doc, depth + 1);
            }
        }
        if (Pick(2))
            doc += Text(false);
        doc += "</" + name + ">";
    }

    std::mt19937 random;
    const bool plain;
    size_t budget = 0;
};

} // namespace

TEST(StructuredXml, RecordedSamplesMatchTheToolkit)
{
    TempDir dir;
    LogCapture log;
    wxArrayString files;
    wxDir::GetAllFiles(FixturePath("output"), &files, "*.xml", wxDIR_FILES);
    ASSERT_GE(files.size(), 10u);
    for (const wxString& file : files) {
        const bool fast = CheckAgainstToolkit(dir, file, std::string(file.utf8_str()));
        EXPECT_EQ(fast, XmlReindentAvailable()) << file;
    }
}

TEST(StructuredXml, GeneratedDocumentsMatchTheToolkit)
{
    TempDir dir;
    LogCapture log;
    int fast = 0, total = 0, large = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        DocumentMaker maker(seed);
        const std::string doc = maker.Make(seed % 10 == 0 ? 60000 : 3000);
        WriteFileBytes(dir.File("response.txt"), doc);
        if (!ToolkitReference(dir.File("response.txt")).loaded)
            continue; // the generator made something the parser refuses
        ++total;
        large += doc.size() > 30000;
        fast += CheckAgainstToolkit(dir, dir.File("response.txt"), "seed " + std::to_string(seed) + ":\n" + doc);
        if (HasFailure())
            break;
    }
    EXPECT_GE(total, 280);
    EXPECT_GE(large, 15);
    if (XmlReindentAvailable()) {
        EXPECT_EQ(fast, total);
    }
}

// Pages as the service writes them are read without expat; what comes out
// must still be the toolkit's.
TEST(StructuredXml, PlainDocumentsMatchTheToolkit)
{
    TempDir dir;
    LogCapture log;
    struct Ignore final : XmlPlainHandler {
        void OnDeclaration(std::string_view, std::string_view) override {}
        bool OnStart(std::string_view, const std::vector<XmlAttribute>&) override { return true; }
        bool OnEnd(std::string_view) override { return true; }
        bool OnText(std::string_view) override { return true; }
    } ignore;
    int total = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        DocumentMaker maker(seed, true);
        const std::string doc = maker.Make(seed % 10 == 0 ? 60000 : 3000);
        WriteFileBytes(dir.File("response.txt"), doc);
        if (!ToolkitReference(dir.File("response.txt")).loaded)
            continue;
        ++total;
        const std::string what = "seed " + std::to_string(seed) + ":\n" + doc;
        EXPECT_EQ(ReadPlainXml(doc, ignore), XmlPlainResult::Read) << what;
        CheckAgainstToolkit(dir, dir.File("response.txt"), what);
        if (HasFailure())
            break;
    }
    EXPECT_GE(total, 180);

    // A page whose text is written in several pieces.
    for (unsigned seed = 1; seed <= 5; ++seed) {
        const std::string doc = DocumentMaker(seed, true).MakePage(2 << 20);
        WriteFileBytes(dir.File("response.txt"), doc);
        if (!ToolkitReference(dir.File("response.txt")).loaded)
            continue;
        EXPECT_EQ(ReadPlainXml(doc, ignore), XmlPlainResult::Read);
        CheckAgainstToolkit(dir, dir.File("response.txt"), "page of seed " + std::to_string(seed));
        return;
    }
    ADD_FAILURE() << "no generated page loads";
}

// What the fast way leaves to the toolkit, and what is then still written
// exactly as the toolkit writes it.
TEST(StructuredXml, DocumentsLeftToTheToolkit)
{
    TempDir dir;
    LogCapture log;
    const std::string cases[] = {
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>",
        "<!DOCTYPE a [<!ENTITY e \"text\">]><a b=\"&e;\">&amp;&#65;</a>",
        "<!DOCTYPE a><a/>",
    };
    for (const std::string& doc : cases) {
        WriteFileBytes(dir.File("response.txt"), doc);
        std::string text;
        int count = 0;
        EXPECT_EQ(ReindentXmlFile(dir.File("response.txt"), &text, count), XmlReindent::LeftToToolkit) << doc;
        CheckAgainstToolkit(dir, dir.File("response.txt"), doc);
    }
}

// Whatever the page declares, the copy declares what it is: XML 1.0 in
// UTF-8. A declaration copied as it came may not be well-formed.
TEST(StructuredXml, TheDeclarationIsAlwaysTheToolkitsOwn)
{
    TempDir dir;
    LogCapture log;
    const std::string cases[] = {
        "<?xml version=\"\"?><a><b>1</b></a>",
        "<?xml version=\"1.1\" encoding=\"utf-8\"?><a><b>1</b></a>",
        "<?xml version='1.0' encoding='UTF-8' standalone='yes'?><a><b>1</b></a>",
        "<?xml version=\"\"?><!DOCTYPE a><a><b>1</b></a>",
        "<?xml version=\"\" encoding=\"utf-8\"?>\n<IntuitResponse><QueryResponse><Item><Id>1</Id></Item>"
        "</QueryResponse></IntuitResponse>",
    };
    for (const std::string& doc : cases) {
        SCOPED_TRACE(doc);
        WriteFileBytes(dir.File("response.txt"), doc);
        std::unique_ptr<WorkerThread> worker(new WorkerThread(nullptr));
        int count = -1;
        ASSERT_TRUE(
            worker->CopyResponseToXML(wxFileName(dir.File("response.txt")), wxFileName(dir.File("out")), count));
        const std::string written = ReadFileBytes(dir.File("out.xml"));
        EXPECT_EQ(written.rfind(std::string(kXmlDeclaration) + "\n<", 0), 0u) << written;
        wxXmlDocument again;
        EXPECT_TRUE(again.Load(dir.File("out.xml"), "UTF-8")) << written;
        EXPECT_EQ(again.GetVersion(), "1.0");
    }
}

// The toolkit drops a reference to an entity of the document type declaration
// without a word, which would leave a value empty: such a page is refused,
// whichever way it is copied. Entities in attribute values are expanded, and
// predefined and character references are no such entity.
TEST(StructuredXml, DeclaredEntitiesInTextAreRefused)
{
    TempDir dir;
    const std::pair<std::string, const char*> refused[] = {
        {"<!DOCTYPE a [<!ENTITY e \"text\">]><a>&e;</a>", "e"},
        {"<!DOCTYPE a [<!ENTITY empty \"\">]><a><b>x&empty;y</b></a>", "empty"},
        {"<!DOCTYPE a [<!ENTITY f SYSTEM \"file:///etc/hostname\">]><a>&f;</a>", "f"},
        {"<!DOCTYPE a SYSTEM \"a.dtd\"><a><b>&outside;</b></a>", "outside"},
        {"<!DOCTYPE a [<!ENTITY e \"text\">]><a><![CDATA[&e;]]>&e;</a>", "e"},
    };
    for (const auto& [doc, entity] : refused) {
        for (const bool structured : {true, false}) {
            SCOPED_TRACE(doc + (structured ? " structured" : " as it came"));
            WriteFileBytes(dir.File("response.txt"), doc);
            std::unique_ptr<WorkerThread> worker(new WorkerThread(nullptr));
            worker->structuredXML = structured;
            int count = -1;
            LogCapture log;
            EXPECT_FALSE(
                worker->CopyResponseToXML(wxFileName(dir.File("response.txt")), wxFileName(dir.File("out")), count));
            ASSERT_FALSE(log.Errors().empty());
            EXPECT_TRUE(log.Errors()[0].Contains(wxString::Format("entity \"%s\"", entity))) << log.Dump();
            EXPECT_FALSE(wxFileName::FileExists(dir.File("out.xml")));
        }
    }
    std::string name;
    for (const char* kept : {"<!DOCTYPE a [<!ENTITY e \"t\">]><a b=\"&e;\">&amp;&#65;&#x42;</a>", "<!DOCTYPE a><a/>",
                             "<a>&lt;!DOCTYPE&gt;</a>"}) {
        EXPECT_FALSE(XmlRefersToDeclaredEntity(kept, name)) << kept;
    }
}

TEST(StructuredXml, RecordCountsMatchTheToolkit)
{
    TempDir dir;
    LogCapture log;
    const std::string cases[] = {
        "<IntuitResponse><QueryResponse maxResults=\"1000\"><Item/></QueryResponse></IntuitResponse>",
        "<IntuitResponse>\n  <QueryResponse maxResults=\"12\"/></IntuitResponse>",
        "<IntuitResponse><!--c--><QueryResponse maxResults=\"12\"/></IntuitResponse>",
        "<IntuitResponse><?QueryResponse maxResults=\"12\"?></IntuitResponse>",
        "<IntuitResponse>x<QueryResponse maxResults=\"12\"/></IntuitResponse>",
        "<IntuitResponse><![CDATA[]]><QueryResponse maxResults=\"12\"/></IntuitResponse>",
        "<IntuitResponse><QueryResponse maxResults=\" 12\"/></IntuitResponse>",
        "<IntuitResponse><QueryResponse startPosition=\"1\"/></IntuitResponse>",
        "<IntuitResponse/>",
        "<Other><QueryResponse maxResults=\"12\"/></Other>",
    };
    for (const std::string& doc : cases) {
        WriteFileBytes(dir.File("response.txt"), doc);
        CheckAgainstToolkit(dir, dir.File("response.txt"), doc);
    }
}

// A file the toolkit cannot load gets the toolkit's own entries, then ours.
TEST(StructuredXml, NotWellFormedGivesTheToolkitsEntries)
{
    TempDir dir;
    const std::string cases[] = {
        "<a><b></a>",
        "<a>",
        "",
        "<?xml version=\"1.0\"?>\n",
        "<a>\n\n  &undefined;</a>",
        "<a>\xFF\xFE</a>",
        "<!DOCTYPE a><a><b></a>",
        "<a/><b/>",
        "<IntuitResponse><QueryResponse maxResults=\"1\"></IntuitResponse>",
    };
    const wxString response = dir.File("response.txt");
    for (const std::string& doc : cases) {
        WriteFileBytes(response, doc);
        std::vector<wxString> expected;
        {
            LogCapture log;
            wxXmlDocument document;
            EXPECT_FALSE(document.Load(response, "UTF-8")) << doc;
            expected = log.Errors();
        }
        expected.push_back("Error loading XML response file:\n" + response);
        for (const bool structured : {true, false}) {
            LogCapture log;
            std::unique_ptr<WorkerThread> worker(new WorkerThread(nullptr));
            worker->structuredXML = structured;
            int count = 5;
            EXPECT_FALSE(worker->CopyResponseToXML(wxFileName(response), wxFileName(dir.File("out")), count));
            EXPECT_EQ(count, 0);
            EXPECT_EQ(log.Errors(), expected) << doc;
        }
    }
}

// Depth makes the indentation, and with it the structured file, grow without
// bound: too deep a document is refused, and so is one whose indentation
// would blow the file up.
TEST(StructuredXml, DeepDocumentsAreRefusedWithoutCrash)
{
    if (!XmlReindentAvailable())
        GTEST_SKIP() << "built without direct access to the XML parser";
    TempDir dir;
    const wxString response = dir.File("response.txt");
    std::string deep;
    for (int i = 0; i < 10000; ++i)
        deep += "<a>";
    for (int i = 0; i < 10000; ++i)
        deep += "</a>";
    WriteFileBytes(response, deep);
    for (const bool structured : {true, false}) {
        LogCapture log;
        std::unique_ptr<WorkerThread> worker(new WorkerThread(nullptr));
        worker->structuredXML = structured;
        int count = 0;
        EXPECT_FALSE(worker->CopyResponseToXML(wxFileName(response), wxFileName(dir.File("out")), count));
        const std::vector<wxString> expected = {"XML document nested too deeply (more than 1024 levels)",
                                                "Error loading XML response file:\n" + response};
        EXPECT_EQ(log.Errors(), expected);
    }

    std::string wide = "<r>";
    for (int chain = 0; chain < 40; ++chain) {
        for (int i = 0; i < 1000; ++i)
            wide += "<a>";
        for (int i = 0; i < 1000; ++i)
            wide += "</a>";
    }
    wide += "</r>";
    WriteFileBytes(response, wide);
    {
        LogCapture log;
        std::unique_ptr<WorkerThread> worker(new WorkerThread(nullptr));
        int count = 0;
        EXPECT_FALSE(worker->CopyResponseToXML(wxFileName(response), wxFileName(dir.File("out")), count));
        const std::vector<wxString> expected = {"Document nested too deeply to write in structured form:\n" + response,
                                                "Error saving to XML file:\n" + dir.File("out.xml")};
        EXPECT_EQ(log.Errors(), expected);
        // As it came, it is an ordinary file.
        worker->structuredXML = false;
        EXPECT_TRUE(worker->CopyResponseToXML(wxFileName(response), wxFileName(dir.File("out")), count));
    }
}
