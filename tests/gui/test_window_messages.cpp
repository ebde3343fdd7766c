// Message boxes as the screen shows them: long unbroken texts fitted to the
// screen and credentials masked.

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "app/MyLogGui.h"
#include "gui/GuiTestSupport.h"
#include "ui/MessageFit.h"

namespace {

size_t LongestLine(const wxString& text)
{
    size_t longest = 0;
    for (const wxString& line : wxSplit(text, '\n', '\0'))
        longest = std::max(longest, line.length());
    return longest;
}

} // namespace

TEST(MessageFit, BreaksLongRunsAndShortensVeryLongOnesInTheMiddle)
{
    const wxString ellipsis = wxString::FromUTF8("\xE2\x80\xA6");
    const struct {
        const char* text;
        size_t lineChars;
        const char* fitted;
    } table[] = {
        {"short words stay as they are", 10, "short words stay as they are"},
        {"Network Error:\nabcdefghij", 10, "Network Error:\nabcdefghij"},
        // Broken after a separator in the line's last third where there is one.
        {"see http://h.example/a/b?x=1&y=2 now", 12, "see http://h.\nexample/a/b?\nx=1&y=2 now"},
        {"abcdefghijklmnopqrstuvwx", 10, "abcdefghij\nklmnopqrst\nuvwx"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(FitLongRuns(row.text, row.lineChars), row.fitted);
    }

    // Past four lines the run keeps its beginning and its end.
    const wxString run = wxString('a', 30) + wxString('m', 100) + wxString('z', 20);
    const wxString fitted = FitLongRuns(run, 20, 4);
    EXPECT_TRUE(fitted.StartsWith("aaaaaaaaaaaaaaaaaaaa\naaaaaaaaaa")) << fitted;
    EXPECT_TRUE(fitted.EndsWith("zzzzzzzzzzzzzzzzzzzz")) << fitted;
    EXPECT_TRUE(fitted.Contains(ellipsis)) << fitted;
    EXPECT_LE(LongestLine(fitted), 20u);
    EXPECT_LE(wxSplit(fitted, '\n', '\0').size(), 4u);
}

TEST(MessageFit, LongLinesWrapAtBlanks)
{
    const struct {
        const char* text;
        size_t lineChars;
        const char* wrapped;
    } table[] = {
        {"short line", 20, "short line"},
        {"one two three four five", 10, "one two\nthree four\nfive"},
        {"first line\nsecond line is long", 12, "first line\nsecond line\nis long"},
        // A run without blanks is FitLongRuns' to break.
        {"abcdefghijklmno xyz", 10, "abcdefghijklmno\nxyz"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(WrapLongLines(row.text, row.lineChars), row.wrapped);
    }
}

// The error box of `text` as the program shows it: its width on the screen,
// and the text it was given.
int ErrorBoxWidth(const wxString& text, wxString& shown)
{
    wxLog* previous = wxLog::SetActiveTarget(new MyLogGui);
    int width = 0;
    bool ending = false;
    ScopedRealDialogs real([&](wxDialog* dialog) {
        // The program's box is met by the hooks as a message box, then shown
        // laid out by the toolkit.
        if (auto* box = wxDynamicCast(dialog, wxMessageDialog)) {
            shown = box->GetMessage();
            return;
        }
        // The generic box passes the hooks twice on its way to the screen.
        if (ending || !dialog->IsModal())
            return;
        ending = true;
        WaitUntil([] { return false; }, 1);
        width = dialog->GetSize().x;
        dialog->EndModal(wxID_CANCEL);
    });
    wxLogError("%s", text);
    wxLog::FlushActive();
    delete wxLog::SetActiveTarget(previous);
    return width;
}

TEST(MessageFit, ErrorBoxOfASignedURLFitsTheScreenAndShowsNoToken)
{
    const wxString url = "https://sandbox-quickbooks.api.example/v3/company/9130355377271234/query?query=select%20%2A%"
                         "20from%20Invoice%20STARTPOSITION%201%20MAXRESULTS%201000&oauth_consumer_key=qyprdXYZ&"
                         "oauth_nonce=8f1c2e3d4b5a69788796a5b4c3d2e1f0&oauth_signature=Zm9vYmFyYmF6cXV4cXV1eA%3D%3D&"
                         "oauth_signature_method=HMAC-SHA1&oauth_timestamp=1700000000&oauth_token=qyprdSECRETTOKENVALUE"
                         "1234567890abcdef&oauth_version=1.0";
    wxString shown;
    const int width = ErrorBoxWidth("Network Error: Couldn't connect to server\n" + url, shown);
    ASSERT_GT(width, 0) << "the error box was not shown";
    EXPECT_LE(width, wxDisplay(0u).GetGeometry().GetWidth());
    EXPECT_FALSE(shown.Contains("qyprdSECRETTOKENVALUE")) << shown;
    EXPECT_FALSE(shown.Contains("Zm9vYmFy")) << shown;
    EXPECT_TRUE(shown.StartsWith("Network Error: Couldn't connect to server\nhttps://")) << shown;
}

// A service fault's detail is one long sentence: the box wraps it rather
// than grow as wide as the screen.
TEST(MessageFit, ErrorBoxOfALongSentenceStaysNarrow)
{
    wxString shown;
    const int width = ErrorBoxWidth(
        "Intuit Fault:SystemFault, Error Code:10000\nAn application error has occurred while processing your "
        "request\nSystem Failure Error: An unexpected error occurred while accessing or saving your data. Please "
        "wait a few minutes and try again. If the problem persists, contact customer support.\n",
        shown);
    ASSERT_GT(width, 0) << "the error box was not shown";
    EXPECT_LE(width, wxDisplay(0u).GetGeometry().GetWidth() * 3 / 4);
}
