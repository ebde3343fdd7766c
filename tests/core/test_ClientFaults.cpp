// Answers and names that used to crash the client or end a backup for the
// wrong reason: deep XML in every reader, pages in an encoding expat does not
// know, long company names, an unwritable response file, an error page.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/xml/xml.h>

#include "Common/EasyCurl.h"
#include "Common/JsonDocument.h"
#include "Common/XmlLoad.h"
#include "QBCommon/Endpoints.h"
#include "QBCommon/QBOnline.h"
#include "backup/WorkerThread.h"
#include "support/FileSizeLimit.h"
#include "support/HeldFiles.h"
#include "support/LogCapture.h"
#include "support/Sandbox.h"
#include "support/TempDir.h"

namespace {

std::string Nested(size_t levels)
{
    std::string text = "<?xml version=\"1.0\"?>";
    for (size_t i = 0; i < levels; ++i)
        text += "<a>";
    for (size_t i = 0; i < levels; ++i)
        text += "</a>";
    return text;
}

} // namespace

// The toolkit's document builds and frees its tree by recursion: 200,000
// levels ended the program in the document's destructor.
TEST(XmlLoad, DeepDocumentIsRefusedBeforeTheToolkitBuildsIt)
{
    TempDir dir;
    const wxString path = dir.File("response.txt");
    for (const std::string& encoding : {std::string("UTF-8"), std::string("windows-1252")}) {
        SCOPED_TRACE(encoding);
        std::string deep = Nested(200000);
        deep.replace(0, 21, "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>");
        ASSERT_TRUE(WriteFileBytes(path, deep));
        LogCapture log;
        wxXmlDocument document;
        EXPECT_FALSE(LoadXmlFile(document, path));
        EXPECT_FALSE(document.GetRoot());
        EXPECT_EQ(log.Errors(), std::vector<wxString>{"XML document nested too deeply (more than 1024 levels)"});
    }

    // At the limit the document loads as before.
    ASSERT_TRUE(WriteFileBytes(path, Nested(kMaxXmlDepth)));
    LogCapture log;
    wxXmlDocument document;
    EXPECT_TRUE(LoadXmlFile(document, path));
    EXPECT_TRUE(document.GetRoot());
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();
}

// The fault decoder reads XML the same way: a deep fault body is an error
// entry, not a crash.
TEST(XmlLoad, DeepFaultBodyIsReportedByTheDecoder)
{
    QBOnline client;
    ASSERT_TRUE(WriteFileBytes(client.GetResponseFilePath(), Nested(200000)));
    LogCapture log;
    client.DecodeXMLErrorMessage();
    const std::vector<wxString> expected = {"XML document nested too deeply (more than 1024 levels)",
                                            "Invalid XML format."};
    EXPECT_EQ(log.Errors(), expected);
}

// expat knows no windows-1252; the toolkit converts it. Both copies used to
// fail with expat's "unknown encoding".
TEST(XmlLoad, PageInAnEncodingExpatDoesNotKnowIsCopied)
{
    TempDir dir;
    const wxString response = dir.File("response.txt");
    const std::string page = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
                             "<IntuitResponse><QueryResponse maxResults=\"1\"><Customer><DisplayName>Caf\xE9"
                             "</DisplayName></Customer></QueryResponse></IntuitResponse>";
    ASSERT_TRUE(WriteFileBytes(response, page));
    for (const bool structured : {true, false}) {
        SCOPED_TRACE(structured);
        LogCapture log;
        WorkerThread worker(nullptr);
        worker.structuredXML = structured;
        int count = 0;
        EXPECT_TRUE(worker.CopyResponseToXML(wxFileName(response), wxFileName(dir.File("out")), count)) << log.Dump();
        EXPECT_EQ(count, 1);
        const std::string written = ReadFileBytes(dir.File("out.xml"));
        if (structured)
            EXPECT_NE(written.find("<DisplayName>Caf\xE9</DisplayName>"), std::string::npos) << written;
        else
            EXPECT_EQ(written, page);
    }
}

// 120 x "Ł" is 240 bytes: every file name of a run was beyond the usual
// 255-byte limit of a file name.
TEST(SafeFileNamePart, LongNamesAreShortenedOnACharacterBoundaryAndKeptApart)
{
    wxString longName;
    for (int i = 0; i < 120; ++i)
        longName += wxString::FromUTF8("\xC5\x81");
    const wxString other = longName + "x";
    const wxString part = SafeFileNamePart(longName);
    const std::string bytes(part.utf8_str());
    EXPECT_LE(bytes.size(), 120u);
    EXPECT_EQ(wxString::FromUTF8(bytes.c_str()), part); // whole characters only
    EXPECT_TRUE(part.StartsWith(wxString::FromUTF8("\xC5\x81\xC5\x81")));
    EXPECT_NE(SafeFileNamePart(other), part);
    EXPECT_EQ(SafeFileNamePart(longName), part);

    // The longest name of a run still fits, with room for a temporary suffix.
    const std::string longest =
        bytes + "-CompanyCurrency-2016-11-06-142530-" + std::to_string(2147483647) + ".json.part~";
    EXPECT_LE(longest.size(), 255u);

    // A file name of that length can be created.
    TempDir dir;
    const wxString file = dir.File(part + "-CompanyCurrency-2016-11-06-142530-2147483647.json");
    EXPECT_TRUE(WriteFileBytes(file, "{}"));

    EXPECT_EQ(SafeFileNamePart("Acme Ltd"), "Acme Ltd");
}

// The request's reason is named: the response file that could not be
// written, and the HTTP status of a page that is not the service's answer.
TEST(ClientMessages, UnwritableResponseFileAndErrorPageSayWhy)
{
    Sandbox sandbox({"--profile", "tiny", "--rate-limit", "0"});
    ASSERT_TRUE(sandbox.Started());
    QBOnline client;
    client.SetEndpoints(Endpoints::ForBaseURL(sandbox.BaseURL()));

    const wxString path = client.GetResponseFilePath();
    ASSERT_TRUE(WriteFileBytes(path, "old"));
    // A folder in the file's place cannot be opened for writing; where the
    // client's hold keeps the file in place, nothing can take its place.
    if (HeldFilesCanBeRemoved()) {
        wxRemoveFile(path);
        ASSERT_TRUE(wxMkdir(path));
        LogCapture log;
        EXPECT_FALSE(client.DoRequestURLFile(sandbox.BaseURL() + "/soft/versions.txt", "", false, "shown"));
        ASSERT_EQ(log.Errors().size(), 1u) << log.Dump();
        EXPECT_TRUE(log.Errors()[0].StartsWith("Network Error: cannot write the response file (")) << log.Dump();
        EXPECT_TRUE(log.Errors()[0].Contains(path)) << log.Dump();
        wxRmdir(path);
    }

    sandbox.Control("/_control/inject?kind=html&count=1&scope=all");
    LogCapture log;
    EXPECT_TRUE(client.DoRequestURLFile(sandbox.BaseURL() + "/v3/company/1/query", "", false, "shown"));
    EXPECT_FALSE(client.CheckFormat(true, true, false));
    ASSERT_FALSE(log.Errors().empty());
    EXPECT_TRUE(log.Errors()[0].Contains("(HTTP status 503)")) << log.Dump();
}

// A full disk cuts the response file short: the request fails and says why,
// whether a write fails while the body arrives or only when the file is
// closed and its last buffered bytes are written.
TEST(ClientMessages, ResponseFileCutShortIsAnError)
{
    if (!FileSizeLimit::Possible())
        GTEST_SKIP() << "no file size limit for a process on this system";
    Sandbox sandbox({"--profile", "tiny", "--rate-limit", "0"});
    ASSERT_TRUE(sandbox.Started());
    QBOnline client;
    client.SetEndpoints(Endpoints::ForBaseURL(sandbox.BaseURL()));
    for (const size_t size : {3000, 20000}) {
        sandbox.Control("/_control/versions?text=" + std::string(size, 'v'));
        LogCapture log;
        {
            const FileSizeLimit limit(1000);
            EXPECT_FALSE(client.DoRequestURLFile(sandbox.BaseURL() + "/soft/versions.txt", "", false, "shown")) << size;
        }
        ASSERT_EQ(log.Errors().size(), 1u) << log.Dump();
        EXPECT_TRUE(log.Errors()[0].StartsWith("Network Error: cannot write the response file (")) << log.Dump();
    }
}

// A byte order mark before a JSON page was refused; the XML side accepts it.
TEST(JsonPage, ByteOrderMarkIsAccepted)
{
    JsonDocument document;
    std::string error;
    ASSERT_TRUE(document.Parse("\xEF\xBB\xBF{\"QueryResponse\":{\"maxResults\":2}}", error)) << error;
    int count = 0;
    EXPECT_TRUE(QBOnline::ReadQueryNumResults(document.Root(), count));
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(document.Parse("\xEF\xBB{}", error));
}

// The C library decodes UTF-8 up to U+7FFFFFFF: such a body was handed on as
// characters the toolkit asserts on, or as an empty text.
TEST(BodyText, BytesBeyondUnicodeStayReadable)
{
    const struct {
        std::string bytes;
        wxString text;
    } cases[] = {
        {"oauth_problem=x", "oauth_problem=x"},
        {"Caf\xC3\xA9", wxString::FromUTF8("Caf\xC3\xA9")},
        {"a\xF4\x90\x80\x80z", wxString(L"a\u00F4\u0090\u0080\u0080z")},
        {"\xF7\xBF\xBF\xBF", wxString(L"\u00F7\u00BF\u00BF\u00BF")},
        {"\xED\xA0\x80", wxString(L"\u00ED\u00A0\u0080")},
        {"Caf\xE9", wxString(L"Caf\u00E9")},
        {"", ""},
    };
    for (const auto& c : cases) {
        const wxString text = BodyText(c.bytes);
        EXPECT_EQ(text, c.text) << c.bytes;
        // Converting back must not trip the toolkit.
        EXPECT_EQ(text.empty(), std::string(text.utf8_str()).empty()) << c.bytes;
    }
}
