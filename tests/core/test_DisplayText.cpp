#include <gtest/gtest.h>

#include "Common/DisplayText.h"

TEST(DisplayText, EscapesControlCharactersAndKeepsLinesTabsAndText)
{
    const std::pair<wxString, wxString> cases[] = {
        {"plain text", "plain text"},
        {"two\nlines\tand a tab", "two\nlines\tand a tab"},
        {"\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred"},
        {"bell\a, back\b, cr\r, nul" + wxString(wxUniChar(0)) + ".", "bell\\x07, back\\x08, cr\\x0d, nul\\x00."},
        {wxString::FromUTF8("del\x7f c1\xc2\x9b\xc2\x85"), "del\\x7f c1\\x9b\\x85"},
        {wxString::FromUTF8("Caf\xc3\xa9 \xe2\x80\x94 \xc2\xa0ok"),
         wxString::FromUTF8("Caf\xc3\xa9 \xe2\x80\x94 \xc2\xa0ok")},
        {"", ""},
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(std::string(text.utf8_str()));
        EXPECT_EQ(DisplayText(text), shown);
    }
}
