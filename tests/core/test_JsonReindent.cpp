// Structured JSON written straight from the page's text must be the styled
// writer's output for the parsed document byte for byte, and a document the
// parser refuses must never be taken on: every recorded JSON page and a few
// hundred generated documents full of awkward cases, whole and damaged, are
// compared with the parser and WriteStyledJson.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dir.h>

#include "Common/JsonDocument.h"
#include "Common/JsonReindent.h"
#include "Common/JsonWriter.h"
#include "support/TempDir.h"
#include "support/WideNumbers.h"

namespace {

struct Reference {
    bool parsed = false;
    std::string text;
    JsonPageFacts facts;
};

Reference ParserReference(const std::string& original)
{
    Reference r;
    WideNumbers numbers;
    const std::string input = MarkWideNumbers(original, numbers);
    JsonDocument document;
    std::string error;
    if (!document.Parse(input, error))
        return r;
    r.parsed = true;
    const simdjson::dom::element root = document.Root();
    WriteStyledJson(root, r.text);
    PutBackWideNumbers(r.text, numbers);
    simdjson::dom::object object;
    r.facts.rootIsObject = root.get(object) == simdjson::SUCCESS;
    if (r.facts.rootIsObject) {
        for (auto member : object) {
            if (member.key == "Fault" || member.key == "fault")
                r.facts.hasFault = true;
            if (member.value.type() == simdjson::dom::element_type::OBJECT)
                r.facts.holdsObject = true;
        }
    }
    simdjson::dom::element response, maxResults;
    r.facts.queryResponseFound = JsonMember(root, "QueryResponse", response);
    if (r.facts.queryResponseFound && JsonMember(response, "maxResults", maxResults)) {
        r.facts.maxResultsFound = true;
        r.facts.maxResults = JsonValueTextUTF8(maxResults);
        PutBackWideNumbers(r.facts.maxResults, numbers);
    }
    return r;
}

// Returns whether the re-indenter took the document on.
bool CheckAgainstParser(const std::string& input, const std::string& what)
{
    const Reference reference = ParserReference(input);
    std::string text = "kept ";
    JsonPageFacts facts, checked;
    const bool taken = ReindentJson(input, &text, facts);
    EXPECT_EQ(ReindentJson(input, nullptr, checked), taken) << what;
    if (!taken)
        return false;
    EXPECT_TRUE(reference.parsed) << what << "\n" << input;
    EXPECT_EQ(text, "kept " + reference.text) << what;
    for (const JsonPageFacts* got : {&facts, &checked}) {
        EXPECT_EQ(got->rootIsObject, reference.facts.rootIsObject) << what;
        EXPECT_EQ(got->hasFault, reference.facts.hasFault) << what;
        EXPECT_EQ(got->holdsObject, reference.facts.holdsObject) << what;
        EXPECT_EQ(got->queryResponseFound, reference.facts.queryResponseFound) << what;
        EXPECT_EQ(got->maxResultsFound, reference.facts.maxResultsFound) << what;
        EXPECT_EQ(got->maxResults, reference.facts.maxResults) << what;
    }
    return true;
}

// Random documents built from the cases that differ between a text and its
// styled form: escapes of every kind, non-ASCII text, surrogate pairs,
// numbers in every spelling, empty and nested containers, odd spacing.
class Generator {
public:
    explicit Generator(unsigned seed) : random(seed) {}

    std::string Document()
    {
        std::string out;
        Space(out);
        Value(out, 0);
        Space(out);
        return out;
    }

private:
    std::mt19937 random;

    int Pick(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }

    void Space(std::string& out)
    {
        static const char* const spaces[] = {"", "", "", " ", "\n", "\r\n\t ", "  "};
        out += spaces[Pick(7)];
    }

    void String(std::string& out)
    {
        static const char* const pieces[] = {"a",
                                             "Invoice",
                                             "maxResults",
                                             "QueryResponse",
                                             "Fault",
                                             "\\\"",
                                             "\\\\",
                                             "\\/",
                                             "\\b",
                                             "\\f",
                                             "\\n",
                                             "\\r",
                                             "\\t",
                                             "\\u0000",
                                             "\\u001f",
                                             "\\u0041",
                                             "\\u00e9",
                                             "\\u20AC",
                                             "\\ud83d\\ude00",
                                             "\\uDBFF\\uDFFF",
                                             "\xC3\xA9",
                                             "\xE2\x82\xAC",
                                             "\xF0\x9F\x98\x80",
                                             "\xEF\xBF\xBF",
                                             "\\u007f",
                                             "\x7F",
                                             "\\u0022",
                                             "\\u005c",
                                             " ",
                                             "12",
                                             "\\ud800",
                                             "\\udc00",
                                             "\xC0\x80",
                                             "\xED\xA0\x80",
                                             "\x01",
                                             "\\x",
                                             "\xF4\x90\x80\x80"};
        const int n = sizeof pieces / sizeof pieces[0];
        out += '"';
        for (int i = Pick(5); i > 0; --i)
            out += pieces[Pick(Pick(8) == 0 ? n : n - 8)];
        out += '"';
    }

    void Number(std::string& out)
    {
        static const char* const numbers[] = {"0",
                                              "-0",
                                              "1",
                                              "-17",
                                              "239.0",
                                              "0.1",
                                              "1e2",
                                              "1E+2",
                                              "-1.5e-7",
                                              "123456789.87",
                                              "1e21",
                                              "1e20",
                                              "3e19",
                                              "0.000001",
                                              "1e-7",
                                              "-0.0",
                                              "9223372036854775807",
                                              "-9223372036854775808",
                                              "18446744073709551615",
                                              "18446744073709551616",
                                              "-9223372036854775809",
                                              "1e308",
                                              "1e309",
                                              "5e-324",
                                              "2.2250738585072014e-308",
                                              "0e5",
                                              "1.7976931348623157e308",
                                              "01",
                                              "1.",
                                              ".5",
                                              "+1",
                                              "-",
                                              "1e",
                                              "12345678901234567890123"};
        const int n = sizeof numbers / sizeof numbers[0];
        out += numbers[Pick(Pick(6) == 0 ? n : n - 7)];
    }

    void Value(std::string& out, int depth)
    {
        const int kind = depth > 5 ? 3 + Pick(4) : Pick(8);
        switch (kind) {
        case 0:
        case 1: {
            out += '{';
            const int members = Pick(5);
            for (int i = 0; i < members; ++i) {
                if (i)
                    out += ',';
                Space(out);
                if (depth == 0 && Pick(2) == 0)
                    out += Pick(2) ? "\"QueryResponse\"" : "\"maxResults\"";
                else
                    String(out);
                Space(out);
                out += ':';
                Space(out);
                Value(out, depth + 1);
                Space(out);
            }
            out += '}';
            break;
        }
        case 2: {
            out += '[';
            const int elements = Pick(5);
            for (int i = 0; i < elements; ++i) {
                if (i)
                    out += ',';
                Space(out);
                Value(out, depth + 1);
                Space(out);
            }
            out += ']';
            break;
        }
        case 3:
            String(out);
            break;
        case 4:
        case 5:
            Number(out);
            break;
        default:
            static const char* const words[] = {"true", "false", "null"};
            out += words[Pick(3)];
        }
    }
};

} // namespace

TEST(JsonReindent, EveryRecordedPageAsTheWriter)
{
    int pages = 0;
    wxArrayString files;
    wxDir::GetAllFiles(FixturePath(""), &files, "*.json");
    for (const wxString& path : files) {
        if (CheckAgainstParser(ReadFileBytes(path), path.ToStdString()))
            ++pages;
    }
    EXPECT_GT(pages, 3) << "taken: " << pages;
}

TEST(JsonReindent, GeneratedDocumentsAsTheWriter)
{
    int taken = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        Generator generator(seed);
        const std::string document = generator.Document();
        if (CheckAgainstParser(document, "seed " + std::to_string(seed)))
            ++taken;
        // Damaged copies: cut short, a byte changed, and the same with a
        // byte order mark in front.
        std::mt19937 random(seed);
        if (!document.empty()) {
            CheckAgainstParser(document.substr(0, random() % document.size()), "cut " + std::to_string(seed));
            std::string changed = document;
            changed[random() % changed.size()] = "\"\\{}[],:0e.-\x80 "[random() % 15];
            CheckAgainstParser(changed, "changed " + std::to_string(seed));
        }
        CheckAgainstParser("\xEF\xBB\xBF" + document, "bom " + std::to_string(seed));
    }
    // Most documents are valid; they must be taken on, not left to the parser.
    EXPECT_GT(taken, 250);
}

TEST(JsonReindent, CasesItLeavesToTheParser)
{
    const char* const cases[] = {
        "",             // empty
        "  ",           // only spaces
        "{\"a\":1,}",   // trailing comma
        "[1 2]",        // missing comma
        "{\"a\" 1}",    // missing colon
        "\"\x01\"",     // unescaped control character
        "\"\\ud800\"",  // lone high surrogate
        "\"\\udc00x\"", // lone low surrogate
        "\"\xC0\x80\"", // overlong UTF-8
        "[1e-400]",     // too small for a double
        "[truex]",      // a word run on
        "{} {}",        // two documents
    };
    for (const char* text : cases) {
        JsonPageFacts facts;
        std::string out;
        EXPECT_FALSE(ReindentJson(text, &out, facts)) << text;
    }
    std::string deep(1001, '[');
    deep += std::string(1001, ']');
    JsonPageFacts facts;
    std::string out;
    EXPECT_FALSE(ReindentJson(deep, &out, facts));
    EXPECT_TRUE(ReindentJson(deep.substr(1, deep.size() - 2), &out, facts));
}

// The facts hold a string's characters, as the parser gives them.
TEST(JsonReindent, MaxResultsStringIsDecoded)
{
    for (const char* number : {"1e20", "-2.5", "1E+2", "3e19"})
        EXPECT_TRUE(CheckAgainstParser(std::string(R"({"QueryResponse":{"maxResults":)") + number + "}}", number));
    EXPECT_TRUE(CheckAgainstParser(R"({"QueryResponse":{"maxResults":"a\nb \"q\" \\ \u0001\t\u00e9 1\u0030"}})",
                                   "escaped maxResults"));
}

// Numbers no 64-bit integer or double holds keep the text they are written
// with, in the structured text and in the facts.
TEST(JsonReindent, WideNumbersKeepTheirText)
{
    const std::string text = R"({"QueryResponse":{"maxResults":18446744073709551616},)"
                             R"("n":[-9223372036854775809,1e400,-1.5E+999,12345678901234567890123,1e-400e]})";
    JsonPageFacts facts;
    std::string out;
    EXPECT_FALSE(ReindentJson(text, &out, facts)) << "1e-400e is no number";
    const std::string valid = text.substr(0, text.find(",1e-400e")) + "]}";
    out.clear();
    ASSERT_TRUE(ReindentJson(valid, &out, facts));
    EXPECT_EQ(out,
              "{\n   \"QueryResponse\" : {\n      \"maxResults\" : 18446744073709551616\n   },\n   \"n\" : [\n"
              "      -9223372036854775809,\n      1e400,\n      -1.5E+999,\n      12345678901234567890123\n   ]\n}\n");
    EXPECT_TRUE(facts.maxResultsFound);
    EXPECT_EQ(facts.maxResults, "18446744073709551616");
}

// The reference hides wide numbers behind a mark; text of the page that looks
// like the mark, written plainly or with escapes, stays text.
TEST(JsonReindent, TextLikeTheWideNumbersMarkIsNoNumber)
{
    const std::string cases[] = {
        R"(["wide number 1",1e309,1e310])",
        R"(["wide number Q 0",1e309])",
        R"(["wide number Q 1","wide number QN 0",1e309,1e310])",
        R"(["wide\u0020number Q 0",{"wide number \u0051 1":1},1e309,2e309])",
        R"({"QueryResponse":{"maxResults":"wide number Q 0"},"n":1e309})",
    };
    for (const std::string& input : cases) {
        SCOPED_TRACE(input);
        EXPECT_TRUE(CheckAgainstParser(input, input));
    }
}

TEST(JsonReindent, StopsAtTheIndentationLimit)
{
    const std::string text = "[[[[1,2,3]]]]";
    std::string out;
    JsonPageFacts facts;
    ASSERT_TRUE(ReindentJson(text, &out, facts));
    size_t spaces = 0;
    for (char c : out)
        spaces += c == ' ';
    out.clear();
    EXPECT_TRUE(ReindentJson(text, &out, facts, spaces));
    out.clear();
    EXPECT_FALSE(ReindentJson(text, &out, facts, spaces - 1));
}
