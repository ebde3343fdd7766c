// The CSV conversion through WorkerThread::CopyResponseToCSV: response file in,
// CSV file out, byte for byte.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/CSVStore.h"
#include "backup/WorkerThread.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

struct CsvRun {
    bool ok = false;
    int count = -1;
    std::string csv;
    bool written = false;
    std::string storeCsv; // the same document through CSVStore's own load and save
};

CsvRun ConvertToCsv(const TempDir& dir, const std::string& json)
{
    WriteFileBytes(dir.File("response.txt"), json);
    const wxString out = dir.File("Acme-Invoice-1.csv");
    if (wxFileExists(out))
        wxRemoveFile(out);
    std::unique_ptr<WorkerThread> worker(new WorkerThread(nullptr));
    CsvRun run;
    run.ok = worker->CopyResponseToCSV(wxFileName(dir.File("response.txt")), wxFileName(dir.File("Acme-Invoice-1")),
                                       run.count);
    run.written = wxFileExists(out);
    run.csv = ReadFileBytes(out);

    // The copy renders the table as it flattens it; the store keeps it whole
    // and writes it afterwards. Both must give the same file. Its entries are
    // kept out of the caller's log.
    LogCapture storeLog;
    CSVStore store;
    if (store.LoadJSON(dir.File("response.txt")) && store.SaveCSV(dir.File("store.csv")))
        run.storeCsv = ReadFileBytes(dir.File("store.csv"));
    return run;
}

// Fields per record of a CSV text, reading quoted line breaks as data.
std::vector<size_t> FieldCounts(const std::string& csv)
{
    std::vector<size_t> counts;
    size_t fields = 1;
    bool quoted = false;
    for (const char c : csv) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            ++fields;
        else if (c == '\n' && !quoted) {
            counts.push_back(fields);
            fields = 1;
        }
    }
    return counts;
}

} // namespace

TEST(CopyResponseToCSV, WorkedExampleComesOutByteForByte)
{
    TempDir dir;
    LogCapture log;
    const CsvRun run = ConvertToCsv(
        dir, R"({"QueryResponse": {"Invoice": [{"Id": "130", "TotalAmt": 150.5, "CustomerRef": {"value": "3", )"
             R"("name": "Cool \"Cars\""}, "Line": [{"Amount": 100, "Description": "Wash"}, {"Amount": 50.5}]}, )"
             R"({"Id": "131", "TotalAmt": 20, "Paid": true}], "startPosition": 1, "maxResults": 2}, )"
             R"("time": "2016-11-06T09:00:00.000-08:00"})");
    ASSERT_TRUE(run.ok) << log.Dump();
    EXPECT_EQ(run.count, 2);
    EXPECT_EQ(run.storeCsv, run.csv);
    EXPECT_EQ(run.csv,
              "\"time\",\"QueryResponse/startPosition\",\"QueryResponse/maxResults\",\"QueryResponse/Invoice\","
              "\"QueryResponse/Invoice[]/Id\",\"QueryResponse/Invoice[]/TotalAmt\","
              "\"QueryResponse/Invoice[]/CustomerRef/value\",\"QueryResponse/Invoice[]/CustomerRef/name\","
              "\"QueryResponse/Invoice[]/Line\",\"QueryResponse/Invoice[]/Line[]/Amount\","
              "\"QueryResponse/Invoice[]/Line[]/Description\",\"QueryResponse/Invoice[]/Paid\"\n"
              "\"2016-11-06T09:00:00.000-08:00\",1,2,1,\"130\",150.5,\"3\",\"Cool \"\"Cars\"\"\",1,100,\"Wash\",\n"
              "\"2016-11-06T09:00:00.000-08:00\",1,2,1,\"130\",150.5,\"3\",\"Cool \"\"Cars\"\"\",2,50.5,,\n"
              "\"2016-11-06T09:00:00.000-08:00\",1,2,2,\"131\",20,,,,,,true\n");
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();
}

TEST(CopyResponseToCSV, EdgeCases)
{
    struct Case {
        const char* what;
        std::string json;
        std::string csv;
        int count;
    };
    const Case cases[] = {
        {"empty QueryResponse keeps the time", R"({"QueryResponse":{},"time":"2020-09-29T06:04:50.776-07:00"})",
         "\"time\"\n\"2020-09-29T06:04:50.776-07:00\"\n", 0},
        {"array of objects at the root", R"([{"a":1},{"a":2,"b":"x"}])", "\"/\",\"/[]/a\",\"/[]/b\"\n1,1,\n2,2,\"x\"\n",
         0},
        {"array of strings", R"({"Tags":["a","b"]})", "\"Tags\",\"Tags[]\"\n1,\"a\"\n2,\"b\"\n", 0},
        {"empty arrays and objects add nothing", R"({"id":1,"e":[],"o":{},"n":{"x":[],"y":{}}})", "\"id\"\n1\n", 0},
        {"CR LF inside a string, quotes doubled", "{\"n\":\"a\\r\\nb \\\"q\\\" c\\rd\"}",
         "\"n\"\n\"a\nb \"\"q\"\" c\rd\"\n", 0},
        {"bare scalars, numbers that read back", R"({"t":true,"f":false,"z":null,"d":239.0,"m":123456789.87,"i":-5})",
         "\"t\",\"f\",\"z\",\"d\",\"m\",\"i\"\ntrue,false,null,239,123456789.87,-5\n", 0},
        {"a record without the nested array of its siblings", R"({"R":[{"Id":"1","L":[{"A":1},{"A":2}]},{"Id":"2"}]})",
         "\"R\",\"R[]/Id\",\"R[]/L\",\"R[]/L[]/A\"\n1,\"1\",1,1\n1,\"1\",2,2\n2,\"2\",,\n", 0},
        {"non-ASCII stays UTF-8", "{\"name\":\"Caf\xC3\xA9 Zo\xC3\xAB \xC2\xBF \xE6\x9D\xB1\"}",
         "\"name\"\n\"Caf\xC3\xA9 Zo\xC3\xAB \xC2\xBF \xE6\x9D\xB1\"\n", 0},
        {"record count from QueryResponse/maxResults",
         R"({"QueryResponse":{"Item":[{"Id":"1"}],"startPosition":1,"maxResults":1000},"time":"t"})",
         "\"time\",\"QueryResponse/startPosition\",\"QueryResponse/maxResults\",\"QueryResponse/Item\","
         "\"QueryResponse/Item[]/Id\"\n\"t\",1,1000,1,\"1\"\n",
         1000},
        {"numbers beyond 64 bits and doubles keep their text, tiny ones read as zero",
         R"({"big":123456789012345678901234567890,"neg":-99999999999999999999,"huge":-1.5E+400,"tiny":1e-400})",
         "\"big\",\"neg\",\"huge\",\"tiny\"\n123456789012345678901234567890,-99999999999999999999,-1.5E+400,0\n", 0},
        {"escapes in keys and strings, spaces between tokens",
         R"({ "a\/b" : "x\u00e9" , "c" : "plain" , "d\"q" : [ "s" , "t\\u" ] } )",
         "\"a/b\",\"c\",\"d\"\"q\",\"d\"\"q[]\"\n\"x\xC3\xA9\",\"plain\",1,\"s\"\n\"x\xC3\xA9\",\"plain\",2,\"t\\u\"\n",
         0},
        {"a string alone", R"( "a\"b" )", "\"/\"\n\"a\"\"b\"\n", 0},
        {"a plain string alone", R"("ab")", "\"/\"\n\"ab\"\n", 0},
        {"a number beyond 64 bits alone", "123456789012345678901234567890 ", "\"/\"\n123456789012345678901234567890\n",
         0},
        {"null alone", "null", "\"/\"\nnull\n", 0},
        {"a byte order mark in front", "\xEF\xBB\xBF{\"a\":1}", "\"a\"\n1\n", 0},
        {"a maxResults that is no integer gives no count", R"({"QueryResponse":{"maxResults":"12a"}})",
         "\"QueryResponse/maxResults\"\n\"12a\"\n", 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        LogCapture log;
        const CsvRun run = ConvertToCsv(dir, c.json);
        EXPECT_TRUE(run.ok) << c.what << "\n" << log.Dump();
        EXPECT_EQ(run.csv, c.csv) << c.what;
        EXPECT_EQ(run.storeCsv, c.csv) << c.what;
        EXPECT_EQ(run.count, c.count) << c.what;
        const std::vector<size_t> counts = FieldCounts(run.csv);
        ASSERT_FALSE(counts.empty()) << c.what;
        for (const size_t fields : counts)
            EXPECT_EQ(fields, counts.front()) << c.what << ": every line has the header's width";
    }
}

TEST(CopyResponseToCSV, DocumentsWithoutDataOrNotReadable)
{
    struct Case {
        const char* what;
        std::string json;
        const char* error; // last error entry, before the response path
    };
    const Case cases[] = {
        {"empty object", "{}", "No data contents to save:\n"},
        {"only empty members", R"({"a":{},"b":[]})", "No data contents to save:\n"},
        {"not well-formed", R"({"a":)", "Error loading JSON response file:\n"},
        {"empty file", "", "Error loading JSON response file:\n"},
        {"text after the document", R"({"a":1} x)", "Error loading JSON response file:\n"},
        {"text after a number beyond 64 bits", "123456789012345678901234567890 1",
         "Error loading JSON response file:\n"},
        {"text after a string", R"("ab" "c")", "Error loading JSON response file:\n"},
        {"a number that is none", R"({"a":01})", "Error loading JSON response file:\n"},
        {"a word run on", R"({"a":nulll})", "Error loading JSON response file:\n"},
        {"a bad escape", R"({"a":"\q"})", "Error loading JSON response file:\n"},
        {"a missing colon", R"({"a" 1})", "Error loading JSON response file:\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        LogCapture log;
        const CsvRun run = ConvertToCsv(dir, c.json);
        EXPECT_FALSE(run.ok) << c.what;
        EXPECT_FALSE(run.written) << c.what;
        EXPECT_TRUE(run.storeCsv.empty()) << c.what;
        EXPECT_EQ(run.count, 0) << c.what;
        ASSERT_FALSE(log.Errors().empty()) << c.what;
        EXPECT_EQ(log.Errors().back(), wxString(c.error) + dir.File("response.txt")) << c.what;
    }
}

// Nesting beyond the parser's limit is refused when the file is read; nesting
// beyond the flattening's own limit (from a parser allowed to go deeper) is
// refused by the flattening, never walked into a stack overflow.
TEST(CopyResponseToCSV, DeepNestingIsRefusedWithoutCrash)
{
    const int levels = 10000;
    const std::string deep = std::string(levels, '[') + "1" + std::string(levels, ']');
    TempDir dir;
    {
        LogCapture log;
        const CsvRun run = ConvertToCsv(dir, deep);
        EXPECT_FALSE(run.ok);
        EXPECT_FALSE(run.written);
        ASSERT_GE(log.Errors().size(), 2u);
        EXPECT_TRUE(log.Contains(wxLOG_Error, "JSON document nested too deeply to convert (more than 1024 levels)\n"))
            << log.Dump();
        EXPECT_EQ(log.Errors().back(), "Error loading JSON response file:\n" + dir.File("response.txt"));
    }
    {
        LogCapture log;
        simdjson::dom::parser parser(simdjson::SIMDJSON_MAXSIZE_BYTES);
        ASSERT_EQ(parser.allocate(deep.size(), levels + 10), simdjson::SUCCESS);
        simdjson::dom::element root;
        ASSERT_EQ(parser.parse(deep).get(root), simdjson::SUCCESS);
        CSVStore store;
        EXPECT_FALSE(store.LoadJSON(root));
        EXPECT_FALSE(store.IsLoaded());
        EXPECT_TRUE(store.GetRows().empty());
        ASSERT_EQ(log.Errors().size(), 1u) << log.Dump();
        EXPECT_TRUE(log.Errors()[0].StartsWith("JSON document nested too deeply")) << log.Dump();
    }
}

// A table whose lines would hold hundreds of millions of fields (many short
// rows, then thousands of columns) is refused instead of written.
TEST(CopyResponseToCSV, TableTooLargeIsRefused)
{
    std::string json = R"({"a":{"L":[)";
    for (int i = 0; i < 20000; ++i)
        json += i ? ",0" : "0";
    json += R"(]},"b":{)";
    for (int i = 0; i < 14000; ++i)
        json += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
    json += "}}";
    TempDir dir;
    LogCapture log;
    const CsvRun run = ConvertToCsv(dir, json);
    EXPECT_FALSE(run.ok);
    EXPECT_FALSE(run.written);
    EXPECT_TRUE(log.Contains(wxLOG_Error, "JSON document too large to convert to a table (more than 268435456 "
                                          "fields, lines times columns)\n"))
        << log.Dump();
    EXPECT_EQ(log.Errors().back(), "Error loading JSON response file:\n" + dir.File("response.txt"));
}

// Recorded pages: the rendered copy and the kept table agree line for line,
// and the kept table answers GetValue from its first row.
TEST(CopyResponseToCSV, RecordedPagesAgreeWithTheStore)
{
    TempDir dir;
    for (const char* fixture : {"output/salesreceipt-query.json", "output/customer-query-page.json"}) {
        LogCapture log;
        const CsvRun run = ConvertToCsv(dir, ReadFileBytes(FixturePath(fixture)));
        ASSERT_TRUE(run.ok) << fixture << log.Dump();
        EXPECT_EQ(run.storeCsv, run.csv) << fixture;
        const std::vector<size_t> counts = FieldCounts(run.csv);
        for (const size_t fields : counts)
            ASSERT_EQ(fields, counts.front()) << fixture;

        CSVStore store;
        ASSERT_TRUE(store.LoadJSON(FixturePath(fixture)));
        wxString value;
        EXPECT_TRUE(store.GetValue("QueryResponse/maxResults", value));
        EXPECT_EQ(value, wxString::Format("%d", run.count));
        EXPECT_EQ(counts.size(), store.GetRows().size() + 1);
        EXPECT_EQ(store.GetWidth(), counts.front());
        EXPECT_FALSE(store.GetValue("No/Such/Column", value));
        EXPECT_TRUE(value.empty());
    }
}
