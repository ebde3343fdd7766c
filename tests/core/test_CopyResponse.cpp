// The XML and JSON copy operations of the backup run, their record counts and
// error entries, and the failures they share with the CSV conversion.
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/filename.h>

#include "backup/WorkerThread.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/Sanitizers.h"
#include "support/TempDir.h"

namespace {

enum class Form { StructuredXML, RawXML, StructuredJSON, RawJSON, CSV };

const char* FormName(Form form)
{
    switch (form) {
    case Form::StructuredXML:
        return "structured XML";
    case Form::RawXML:
        return "raw XML";
    case Form::StructuredJSON:
        return "structured JSON";
    case Form::RawJSON:
        return "raw JSON";
    default:
        return "CSV";
    }
}

const char* Extension(Form form)
{
    return form == Form::CSV ? ".csv" : (form == Form::StructuredXML || form == Form::RawXML) ? ".xml" : ".json";
}

// Runs one copy operation from `response` into `outputBase` (folder and base
// name, no extension).
bool Copy(Form form, const wxString& response, const wxString& outputBase, int& count)
{
    std::unique_ptr<WorkerThread> worker(new WorkerThread(nullptr));
    worker->structuredXML = form == Form::StructuredXML;
    worker->structuredJSON = form == Form::StructuredJSON;
    const wxFileName in(response), out(outputBase);
    switch (form) {
    case Form::StructuredXML:
    case Form::RawXML:
        return worker->CopyResponseToXML(in, out, count);
    case Form::StructuredJSON:
    case Form::RawJSON:
        return worker->CopyResponseToJSON(in, out, count);
    default:
        return worker->CopyResponseToCSV(in, out, count);
    }
}

struct Result {
    bool ok;
    int count;
    std::string output;
};

Result CopyText(Form form, const TempDir& dir, const std::string& response, int countBefore = 0)
{
    WriteFileBytes(dir.File("response.txt"), response);
    Result r{false, countBefore, std::string()};
    r.ok = Copy(form, dir.File("response.txt"), dir.File("Acme-Item-1"), r.count);
    r.output = ReadFileBytes(dir.File("Acme-Item-1") + Extension(form));
    return r;
}

} // namespace

TEST(CopyResponse, RawCopiesAreByteIdentical)
{
    struct Case {
        Form form;
        const char* fixture;
        int count;
    };
    const Case cases[] = {
        {Form::RawXML, "output/invoice-query.xml", 1},
        {Form::RawXML, "output/customer-query-2012-prerelease-bom.xml", 210},
        {Form::RawJSON, "output/customer-query-page.json", 41},
        {Form::RawJSON, "output/salesreceipt-query.json", 4},
    };
    TempDir dir;
    for (const Case& c : cases) {
        LogCapture log;
        const std::string response = ReadFileBytes(FixturePath(c.fixture));
        ASSERT_FALSE(response.empty()) << c.fixture;
        const Result r = CopyText(c.form, dir, response, 0);
        EXPECT_TRUE(r.ok) << c.fixture << log.Dump();
        EXPECT_EQ(r.output, response) << c.fixture;
        EXPECT_EQ(r.count, c.count) << c.fixture;
        EXPECT_TRUE(log.Errors().empty()) << log.Dump();
    }
}

TEST(CopyResponse, StructuredXmlLayout)
{
    TempDir dir;
    LogCapture log;
    const Result r = CopyText(Form::StructuredXML, dir,
                              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                              "<IntuitResponse xmlns=\"x\" time=\"t\"><QueryResponse startPosition=\"1\" "
                              "maxResults=\"2\"><Item a=\"&quot;q&quot;\">\n   <Name>A &amp; B &lt;C&gt;</Name>"
                              "</Item><Item/></QueryResponse></IntuitResponse>");
    ASSERT_TRUE(r.ok) << log.Dump();
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.output, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<IntuitResponse xmlns=\"x\" time=\"t\">\n"
                        "  <QueryResponse startPosition=\"1\" maxResults=\"2\">\n"
                        "    <Item a=\"&quot;q&quot;\">\n"
                        "      <Name>A &amp; B &lt;C&gt;</Name>\n"
                        "    </Item>\n"
                        "    <Item/>\n"
                        "  </QueryResponse>\n"
                        "</IntuitResponse>\n");
}

TEST(CopyResponse, StructuredJsonLayout)
{
    TempDir dir;
    LogCapture log;
    const Result r =
        CopyText(Form::StructuredJSON, dir,
                 R"({"QueryResponse":{"Item":[{"Name":"A \"B\"\\ /","Amt":123456789.87,"Qty":239.0,"Big":1e21,)"
                 R"("E":{},"L":[],"Ok":true,"No":null}],"startPosition":1,"maxResults":1},"time":"t"})",
                 7);
    ASSERT_TRUE(r.ok) << log.Dump();
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.output, "{\n"
                        "   \"QueryResponse\" : {\n"
                        "      \"Item\" : [\n"
                        "         {\n"
                        "            \"Name\" : \"A \\\"B\\\"\\\\ /\",\n"
                        "            \"Amt\" : 123456789.87,\n"
                        "            \"Qty\" : 239,\n"
                        "            \"Big\" : 1e+21,\n"
                        "            \"E\" : {\n"
                        "            },\n"
                        "            \"L\" : [\n"
                        "            ],\n"
                        "            \"Ok\" : true,\n"
                        "            \"No\" : null\n"
                        "         }\n"
                        "      ],\n"
                        "      \"startPosition\" : 1,\n"
                        "      \"maxResults\" : 1\n"
                        "   },\n"
                        "   \"time\" : \"t\"\n"
                        "}\n");
}

// XML counts are 0 unless readable; JSON counts are left alone unless
// readable; the debug entries say why a count was not read.
TEST(CopyResponse, RecordCounts)
{
    struct Case {
        Form form;
        std::string response;
        int before;
        int after;
        const char* debug; // expected debug entry, or nullptr
    };
    const Case cases[] = {
        {Form::RawXML, ReadFileBytes(FixturePath("output/companyinfo-read.xml")), 5, 0,
         "Query: XML IntuitResponse is not QueryResponse."},
        {Form::StructuredXML, "<Other><QueryResponse maxResults=\"3\"/></Other>", 5, 0,
         "Query: XML file is not valid IntuitResponse."},
        {Form::RawXML, "<IntuitResponse>text<QueryResponse maxResults=\"3\"/></IntuitResponse>", 5, 0,
         "Query: XML IntuitResponse is not QueryResponse."},
        {Form::RawXML, "<IntuitResponse><QueryResponse maxResults=\"+-3\"/></IntuitResponse>", 5, 0, nullptr},
        {Form::RawXML, "<IntuitResponse><QueryResponse/></IntuitResponse>", 5, 0, nullptr},
        {Form::RawXML, "<IntuitResponse>\n  <QueryResponse maxResults=\"1000\"/></IntuitResponse>", 5, 1000, nullptr},
        {Form::RawJSON, ReadFileBytes(FixturePath("output/query-empty-page.json")), 5, 5,
         "Query: maxResults field not found in QueryResponse JSON file."},
        {Form::StructuredJSON, R"({"CompanyInfo":{"CompanyName":"Acme"}})", 5, 5,
         "Query: JSON Response is not QueryResponse."},
        {Form::RawJSON, R"({"QueryResponse":{"maxResults":"12a"}})", 5, 5, nullptr},
        {Form::RawJSON, R"({"QueryResponse":{"maxResults":1000}})", 5, 1000, nullptr},
        {Form::RawJSON, R"([1,2])", 5, 5, nullptr},
        {Form::CSV, R"({"QueryResponse":{"maxResults":999}})", 5, 999, nullptr},
        {Form::CSV, R"({"CompanyInfo":{"CompanyName":"Acme"}})", 5, 0, nullptr},
    };
    TempDir dir;
    for (const Case& c : cases) {
        LogCapture log;
        const Result r = CopyText(c.form, dir, c.response, c.before);
        EXPECT_TRUE(r.ok) << FormName(c.form) << " " << c.response << log.Dump();
        EXPECT_EQ(r.count, c.after) << FormName(c.form) << " " << c.response;
        EXPECT_FALSE(r.output.empty());
        if (c.debug) {
            EXPECT_TRUE(log.Contains(wxLOG_Debug, c.debug)) << log.Dump();
        }
    }
}

TEST(CopyResponse, UnreadableResponsesAreErrors)
{
    struct Case {
        Form form;
        std::string response; // "-" for no response file at all
        const char* error;
    };
    const Case cases[] = {
        {Form::StructuredXML, "-", "Error - File not found:\n"},
        {Form::RawXML, "-", "Error - File not found:\n"},
        {Form::StructuredJSON, "-", "Error - File not found:\n"},
        {Form::RawJSON, "-", "Error - File not found:\n"},
        {Form::CSV, "-", "Error - File not found:\n"},
        {Form::StructuredXML, "<IntuitResponse><a></IntuitResponse>", "Error loading XML response file:\n"},
        {Form::RawXML, "<IntuitResponse>", "Error loading XML response file:\n"},
        {Form::RawXML, "<?xml version=\"1.0\"?>\n", "Error loading XML response file:\n"},
        {Form::RawXML, "", "Error loading XML response file:\n"},
        {Form::StructuredJSON, "{\"a\":[1,}", "Error loading JSON response file:\n"},
        {Form::RawJSON, "", "Error loading JSON response file:\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        LogCapture log;
        int count = 5;
        const wxString response = dir.File("response.txt");
        if (wxFileExists(response))
            wxRemoveFile(response);
        if (c.response != "-")
            WriteFileBytes(response, c.response);
        const wxString out = dir.File("Acme-Item-1") + Extension(c.form);
        if (wxFileExists(out))
            wxRemoveFile(out);
        EXPECT_FALSE(Copy(c.form, response, dir.File("Acme-Item-1"), count)) << FormName(c.form) << c.response;
        EXPECT_FALSE(wxFileExists(out)) << FormName(c.form) << c.response;
        const bool isJson = c.form == Form::StructuredJSON || c.form == Form::RawJSON;
        EXPECT_EQ(count, isJson ? 5 : 0) << FormName(c.form) << c.response;
        ASSERT_FALSE(log.Errors().empty());
        EXPECT_EQ(log.Errors().back(), wxString(c.error) + response) << FormName(c.form) << log.Dump();
        if (c.response == "-") {
            EXPECT_EQ(log.Errors().size(), 1u) << log.Dump();
        }
    }
}

TEST(CopyResponse, UnwritableOutputIsAnErrorInEveryForm)
{
    TempDir dir;
    WriteFileBytes(dir.File("xml.txt"), "<IntuitResponse><QueryResponse maxResults=\"7\"/></IntuitResponse>");
    WriteFileBytes(dir.File("json.txt"), R"({"QueryResponse":{"maxResults":7}})");
    // A folder below a regular file cannot exist, whoever runs the test.
    WriteFileBytes(dir.File("plainfile"), "x");
    const wxString base = dir.File("plainfile") + "/Acme-Item-1";
    for (const Form form : {Form::StructuredXML, Form::RawXML, Form::StructuredJSON, Form::RawJSON, Form::CSV}) {
        LogCapture log;
        const bool xml = form == Form::StructuredXML || form == Form::RawXML;
        int count = 0;
        EXPECT_FALSE(Copy(form, dir.File(xml ? "xml.txt" : "json.txt"), base, count)) << FormName(form);
        EXPECT_EQ(count, 7) << FormName(form) << ": the count is read before the save";
        const char* what = xml ? "XML" : (form == Form::CSV ? "CSV" : "JSON");
        ASSERT_FALSE(log.Errors().empty()) << FormName(form);
        EXPECT_EQ(log.Errors().back(), wxString::Format("Error saving to %s file:\n%s", what, base + Extension(form)))
            << log.Dump();
    }

    // A page that does not load says so first, whatever the folder.
    WriteFileBytes(dir.File("broken.txt"), "<IntuitResponse><QueryResponse maxResults=\"7\"></IntuitResponse>");
    for (const Form form : {Form::StructuredXML, Form::RawXML}) {
        LogCapture log;
        int count = 0;
        EXPECT_FALSE(Copy(form, dir.File("broken.txt"), base, count)) << FormName(form);
        ASSERT_FALSE(log.Errors().empty()) << FormName(form);
        EXPECT_EQ(log.Errors().back(), "Error loading XML response file:\n" + dir.File("broken.txt")) << log.Dump();
    }
}

// A full disk, as a file-size limit: the write fails part way and the copy
// reports it instead of leaving a short file reported as saved.
TEST(CopyResponse, FailedWriteIsAnError)
{
    TempDir dir;
    std::string xml = "<IntuitResponse><QueryResponse maxResults=\"7\">";
    std::string json = R"({"QueryResponse":{"maxResults":7,"Item":[)";
    for (int i = 0; i < 20000; ++i) {
        xml += "<Item><Name>Name</Name></Item>";
        json += std::string(i ? "," : "") + R"({"Name":"Name"})";
    }
    xml += "</QueryResponse></IntuitResponse>";
    json += "]}}";
    WriteFileBytes(dir.File("xml.txt"), xml);
    WriteFileBytes(dir.File("json.txt"), json);

    const FileSizeLimit limit(64 * 1024);
    for (const Form form : {Form::StructuredXML, Form::RawXML, Form::StructuredJSON, Form::RawJSON, Form::CSV}) {
        LogCapture log;
        const bool isXml = form == Form::StructuredXML || form == Form::RawXML;
        int count = 0;
        EXPECT_FALSE(Copy(form, dir.File(isXml ? "xml.txt" : "json.txt"), dir.File("out"), count)) << FormName(form);
        const char* what = isXml ? "XML" : (form == Form::CSV ? "CSV" : "JSON");
        ASSERT_FALSE(log.Errors().empty()) << FormName(form);
        EXPECT_EQ(log.Errors().back(),
                  wxString::Format("Error saving to %s file:\n%s", what, dir.File("out") + Extension(form)));
    }
}

TEST(CopyResponse, ExistingOutputIsOverwritten)
{
    TempDir dir;
    const std::string xml = ReadFileBytes(FixturePath("output/invoice-query.xml"));
    const std::string json = ReadFileBytes(FixturePath("output/salesreceipt-query.json"));
    for (const Form form : {Form::StructuredXML, Form::RawXML, Form::StructuredJSON, Form::RawJSON, Form::CSV}) {
        LogCapture log;
        const bool isXml = form == Form::StructuredXML || form == Form::RawXML;
        const Result first = CopyText(form, dir, isXml ? xml : json);
        ASSERT_TRUE(first.ok) << FormName(form) << log.Dump();
        // Longer than any output, so that a file not truncated would show.
        WriteFileBytes(dir.File("Acme-Item-1") + Extension(form), std::string(1 << 20, 'x'));
        const Result second = CopyText(form, dir, isXml ? xml : json);
        EXPECT_TRUE(second.ok) << FormName(form);
        EXPECT_EQ(second.output, first.output) << FormName(form);
    }
}

TEST(CopyResponse, DeepJsonGivesAnErrorEntry)
{
    TempDir dir;
    LogCapture log;
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    const Result r = CopyText(Form::StructuredJSON, dir, deep, 3);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.output.empty());
    EXPECT_EQ(r.count, 3);
    EXPECT_TRUE(log.Contains(wxLOG_Error, "ERROR: the JSON document is not well-formed")) << log.Dump();
    EXPECT_EQ(log.Errors().back(), "Error loading JSON response file:\n" + dir.File("response.txt"));
}

// Within the parser's depth, a document can still be built so that styled
// writing would indent it into gigabytes: refused, the raw copy still works.
TEST(CopyResponse, StructuredJsonThatWouldBlowUpIsRefused)
{
    TempDir dir;
    std::string wide = "[";
    for (int chain = 0; chain < 30; ++chain)
        wide += (chain ? "," : "") + std::string(1000, '[') + std::string(1000, ']');
    wide += "]";
    LogCapture log;
    Result r = CopyText(Form::StructuredJSON, dir, wide);
    EXPECT_FALSE(r.ok);
    const std::vector<wxString> expected = {"Document nested too deeply to write in structured form:\n" +
                                                dir.File("response.txt"),
                                            "Error saving to JSON file:\n" + dir.File("Acme-Item-1.json")};
    EXPECT_EQ(log.Errors(), expected);
    r = CopyText(Form::RawJSON, dir, wide);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.output, wide);
}

// The backup's CSV copy of a page holding one huge value, with less memory
// left than it needs: an error entry that says so, never an abort. Each
// limit, above what the process holds already, meets another step of the
// work; the copy runs in a child process that has the limit.
TEST(CopyResponse, CsvOfAHugeValueWithTooLittleMemoryIsAnError)
{
#ifdef QV_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer cannot run under an address space limit";
#endif
    TempDir dir;
    const size_t value = size_t(64) << 20;
    WriteFileBytes(dir.File("response.txt"), R"({"QueryResponse":{"Item":[{"Id":"1","Name":")" +
                                                 std::string(value, 'x') + R"("}],"maxResults":1},"time":"t"})");
    std::set<int> outcomes;
    for (const rlim_t values : {1, 2, 3, 4, 5, 6, 8, 12, 20}) {
        SCOPED_TRACE(std::to_string(values) + " times the value");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // What the process holds already, from /proc/self/statm (pages).
            unsigned long pages = 0;
            if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%lu", &pages) != 1)
                    pages = 0;
                std::fclose(statm);
            }
            const rlim_t room = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + values * value;
            const rlimit limit{room, room};
            setrlimit(RLIMIT_AS, &limit);
            LogCapture log;
            std::unique_ptr<WorkerThread> worker(new WorkerThread(nullptr));
            int count = 0;
            const bool ok =
                worker->CopyResponseToCSV(wxFileName(dir.File("response.txt")), wxFileName(dir.File("out")), count);
            bool said = false;
            for (const wxString& error : log.Errors())
                said |= error.StartsWith("Not enough memory");
            _exit(ok ? 0 : (said ? 5 : 6));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 5) << WEXITSTATUS(status);
        outcomes.insert(WEXITSTATUS(status));
        if (wxFileName::FileExists(dir.File("out.csv")))
            wxRemoveFile(dir.File("out.csv"));
    }
    EXPECT_EQ(outcomes, (std::set<int>{0, 5}));
}

TEST(SafeFileNamePart, ReplacesWhatWouldChangeThePath)
{
    const struct {
        wxString in, out;
    } cases[] = {
        {"Acme Corp.", "Acme Corp."},
        {"", ""},
        {"A/B\\C", "A_B_C"},
        {"../../etc", "____etc"},
        {"a...b", "a_.b"},
        {"a....b", "a__b"},
        {"<>:\"|?*", "_______"},
        {"Tab\there\nCR\r\x7f", "Tab_here_CR__"},
        {wxString::FromUTF8("Caf\xC3\xA9 M\xC3\xBCller \xE6\x9D\xB1\xE4\xBA\xAC"),
         wxString::FromUTF8("Caf\xC3\xA9 M\xC3\xBCller \xE6\x9D\xB1\xE4\xBA\xAC")},
        {"Smith & Sons, Inc. (Ltd) #1 'x'", "Smith & Sons, Inc. (Ltd) #1 'x'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeFileNamePart(c.in), c.out) << c.in;
}
