#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/gwxFileCommon.h"
#include "support/LogCapture.h"

TEST(ExtractToken, TakesTokensFromTheFront)
{
    struct Case {
        wxString source;
        wxChar delimiter;
        std::vector<wxString> tokens; // one call each
        wxString rest;
    };
    const Case cases[] = {
        {"a,\"b,c\",d", ',', {"a", "b,c", "d"}, ""},
        {"\"x\"\"y\",z", ',', {"x\"y"}, "z"},
        {"a,,b", ',', {"a", "", "b"}, ""},
        {"no delimiter here", ',', {"no delimiter here"}, ""},
        {"", ',', {""}, ""},
        {"\"abc\"def", '"', {"abc"}, "def"},
        {" spaced out ,x", ',', {" spaced out "}, "x"},
        {"\"unterminated,quote", ',', {"unterminated,quote"}, ""},
        {"a\tb\tc", '\t', {"a", "b"}, "c"},
        {wxString::FromUTF8("Z\xC3\xBCrich;Gen\xC3\xA8ve"),
         ';',
         {wxString::FromUTF8("Z\xC3\xBCrich")},
         wxString::FromUTF8("Gen\xC3\xA8ve")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.utf8_string());
        wxString source = c.source;
        for (const auto& expected : c.tokens)
            EXPECT_EQ(ExtractToken(source, c.delimiter), expected);
        EXPECT_EQ(source, c.rest);
    }
}

TEST(QuoteCSVField, QuotesAndDoublesQuotes)
{
    const std::pair<wxString, wxString> cases[] = {
        {"He said \"hi\"", "\"He said \"\"hi\"\"\""},
        {"", "\"\""},
        {"line 1\r\nline 2", "\"line 1\nline 2\""},
        {"lone\rCR and lone\nLF", "\"lone\rCR and lone\nLF\""},
        {"\r\r\n", "\"\r\n\""},
        {"a,b", "\"a,b\""},
        {"\"", "\"\"\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuoteCSVField(c.first), c.second) << c.first;
}

TEST(TrimChars, TrailingAndLeading)
{
    const wxString set = " ,\t\r\n";
    struct Case {
        wxString text;
        wxString chars;
        wxString trailingTrimmed;
        wxString leadingTrimmed;
    };
    const Case cases[] = {
        {"1.2.3\r\n", set, "1.2.3", "1.2.3\r\n"},
        {" ,\t\r\n", set, "", ""},
        {"", set, "", ""},
        {" a, b ", "", " a, b ", " a, b "},
        {"\t a,b, \n", set, "\t a,b", "a,b, \n"},
        {"xxAxx", "x", "xxA", "Axx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.utf8_string());
        wxString trailing = c.text;
        TrimTrailingChars(trailing, c.chars);
        EXPECT_EQ(trailing, c.trailingTrimmed);
        wxString leading = c.text;
        TrimLeadingChars(leading, c.chars);
        EXPECT_EQ(leading, c.leadingTrimmed);
    }
}

TEST(WipeString, OverwritesInPlaceThenEmpties)
{
    // Long enough to live on the heap, where a released copy would linger.
    std::string narrow(200, 's');
    const char* narrowBuffer = narrow.data();
    WipeString(narrow);
    EXPECT_TRUE(narrow.empty());
    // Emptying puts the terminating NUL first; the rest must be blanks.
    EXPECT_EQ(std::string(narrowBuffer + 1, 199), std::string(199, ' '));

    wxString wide(wxString::FromUTF8("p\xC3\xA4ssw\xC3\xB6rd"));
    for (int i = 0; i < 5; ++i)
        wide += wide;
    const size_t length = wide.length();
    const wxStringCharType* wideBuffer = wide.wx_str();
    WipeString(wide);
    EXPECT_TRUE(wide.empty());
    EXPECT_EQ(wxString(wideBuffer + 1, length - 1), wxString(length - 1, ' '));

    std::string empty;
    WipeString(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(FileMessages, FixedFirstLineThenThePathLiterally)
{
    LogCapture log;
    const wxString path = "/tmp/100%s %d\\folder/file.json";
    FileNotFoundMessage(path);
    OpenFailedMessage(path);
    const std::vector<wxString> expected = {"Error - File not found:\n" + path,
                                            "Error - Failed to open file:\n" + path};
    EXPECT_EQ(log.Errors(), expected);
    EXPECT_EQ(log.Entries().size(), 2u);
}
