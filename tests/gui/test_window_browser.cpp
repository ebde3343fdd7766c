// The consent address when the desktop cannot start a web browser: the
// desktop's opener (xdg-open) is replaced by a script that opens nothing, or
// one that hands the address on, as a browser would take it.
#include <algorithm>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "gui/GuiTestSupport.h"
#include "support/TempDir.h"
#include "ui/BrowserAddressDlg.h"
#include "ui/GuiUserInteraction.h"
#include "ui/MainFrame.h"
#include "ui/MessageFit.h"

namespace {

// An OAuth 1.0a consent address: the request token in it is what the user
// needs in the browser, so it is shown as it is.
const char* const kConsentURL = "http://127.0.0.1:9/Connect/Begin?oauth_token=qyprdRequestTokenA1b2C3d4E5f6G7h8"
                                "&state=0123456789012345678901234567890123456789012345678901234567890123456789";

// Puts an xdg-open of its own first on PATH for as long as it lives. The
// script writes the address it was given to `Handed()`, then runs `rest`.
class FakeOpener {
public:
    explicit FakeOpener(const std::string& rest)
    {
        const wxString script = bin.File("xdg-open");
        {
            std::ofstream out(script.utf8_str().data());
            out << "#!/bin/sh\nprintf '%s' \"$1\" > '" << Handed().utf8_str().data() << "'\n" << rest << "\n";
        }
        wxExecute("chmod +x " + script, wxEXEC_SYNC);
        wxGetEnv("PATH", &savedPath);
        wxSetEnv("PATH", bin.Path() + ":" + savedPath);
    }
    ~FakeOpener() { wxSetEnv("PATH", savedPath); }

    wxString Handed() const { return bin.File("handed.txt"); }

private:
    TempDir bin;
    wxString savedPath;
};

} // namespace

TEST(NoBrowser, TheAddressComesInABoxToCopyAndTheFlowGoesOn)
{
    // xdg-open's answer when it finds no browser.
    FakeOpener opener("exit 3");
    GuiUserInteraction interaction(nullptr);
    SetClipboardText("before");

    wxString shown;
    int widthOnScreen = 0;
    int screenWidth = 0;
    ScopedRealDialogs real([&](wxDialog* dialog) {
        auto* box = dynamic_cast<BrowserAddressDlg*>(dialog);
        ASSERT_NE(box, nullptr);
        shown = box->GetAddressCtrl()->GetValue();
        widthOnScreen = box->GetSize().x;
        screenWidth = wxDisplay(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(box)))).GetGeometry().width;
        SaveScreenshot(box, "no-browser");
        ClickButton(box, wxID_COPY);
        // Enter, as a person would press it, closes the box.
        PressRealKey(box->GetAddressCtrl(), WXK_RETURN);
    });
    ModalWatchdog watchdog;
    interaction.OpenBrowser(kConsentURL);
    interaction.WaitForBrowser(2000);

    EXPECT_EQ(real.Shown(), 1);
    // Laid out in lines of the box's own making; joined, they are the address.
    wxString joined = shown;
    joined.Replace("\n", "");
    EXPECT_EQ(joined, kConsentURL);
    EXPECT_EQ(ClipboardText(), kConsentURL);
    EXPECT_GT(widthOnScreen, 0);
    EXPECT_LE(widthOnScreen, screenWidth);
    EXPECT_EQ(wxString::FromUTF8(ReadFileBytes(opener.Handed())), kConsentURL);
}

TEST(NoBrowser, NoBoxWhenTheOpenerStartsABrowser)
{
    // A browser that is already running takes the address and the opener ends
    // well; one that starts afresh keeps the opener waiting for it.
    for (const char* rest : {"exit 0", "sleep 8"}) {
        SCOPED_TRACE(rest);
        FakeOpener opener(rest);
        GuiUserInteraction interaction(nullptr);
        // The test main fails any dialog that comes.
        interaction.OpenBrowser(kConsentURL);
        EXPECT_TRUE(WaitUntil([&] { return wxFileName::FileExists(opener.Handed()); }, 10));
        EXPECT_EQ(wxString::FromUTF8(ReadFileBytes(opener.Handed())), kConsentURL);
    }
}

TEST(NoBrowser, AfterCopyReturnClosesTheBoxAndTheAddressIsNeverHyphenated)
{
    BrowserAddressDlg box(nullptr, "No Web Browser Started", "Please open this address in a web browser:", kConsentURL);
    const size_t lineChars = MessageLineChars();
    bool okFocused = false;
    wxString shown;
    ScopedRealDialogs real([&](wxDialog* dialog) {
        shown = box.GetAddressCtrl()->GetValue();
        SetClipboardText("before");
        // Ctrl+C in the address copies it whole and unbroken.
        PressRealKey(box.GetAddressCtrl(), 'A', wxMOD_CONTROL);
        wxUIActionSimulator().Char('C', wxMOD_CONTROL);
        WaitUntil([] { return ClipboardText() != "before"; }, 2);
        EXPECT_EQ(ClipboardText(), kConsentURL);
        SetClipboardText("before");
        PressRealKey(box.GetCopyButton(), WXK_SPACE);
        okFocused = wxWindow::FindFocus() == dialog->FindWindow(wxID_OK);
        // Return now closes the box instead of copying again.
        wxUIActionSimulator().Char(WXK_RETURN);
        WaitUntil([dialog] { return !dialog->IsModal(); }, 2);
        if (dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
    });
    ModalWatchdog watchdog;
    EXPECT_EQ(box.ShowModal(), wxID_OK);
    EXPECT_TRUE(okFocused);
    EXPECT_EQ(ClipboardText(), kConsentURL);
    for (const wxString& line : wxSplit(shown, '\n', '\0'))
        EXPECT_LE(line.length(), lineChars) << line;
    wxString joined = shown;
    joined.Replace("\n", "");
    EXPECT_EQ(joined, kConsentURL);
}

TEST(NoBrowser, TheWaitingBoxOffersTheAddressAgain)
{
    FakeOpener opener("exit 0");
    GuiUserInteraction interaction(nullptr);
    interaction.OpenBrowser(kConsentURL);
    SetClipboardText("before");
    bool clicked = false;
    const bool answered =
        interaction.WaitForRedirect("Waiting for QuickBooks Online", "Please authorise.", 10, [&](int) {
            for (wxWindow* window : wxTopLevelWindows)
                if (wxWindow* copy = window->FindWindow(wxID_COPY)) {
                    SaveScreenshot(window, "waiting-for-browser");
                    clicked = ClickButton(window, wxID_COPY);
                    (void)copy;
                }
            return true;
        });
    EXPECT_TRUE(answered);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(ClipboardText(), kConsentURL);
}

TEST(NoFileManager, OpenShowsThePathWithACopyButton)
{
    FakeOpener opener("exit 3");
    TestMainFrame frame;
    wxString title, shown;
    ScopedRealDialogs real([&](wxDialog* dialog) {
        auto* box = dynamic_cast<BrowserAddressDlg*>(dialog);
        ASSERT_NE(box, nullptr);
        title = box->GetTitle();
        shown = box->GetAddressCtrl()->GetValue();
        SaveScreenshot(box, "no-file-manager");
        SetClipboardText("before");
        PressRealKey(box->GetCopyButton(), WXK_SPACE);
        wxUIActionSimulator().Char(WXK_RETURN);
        WaitUntil([dialog] { return !dialog->IsModal(); }, 2);
        if (dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
    });
    ModalWatchdog watchdog;
    SendCommand(frame.get(), MainFrameIds::Get().openFolder, wxEVT_BUTTON);
    EXPECT_EQ(real.Shown(), 1);
    EXPECT_EQ(title, "No File Manager Started");
    shown.Replace("\n", "");
    EXPECT_EQ(shown, frame->GetOutputFolder());
    EXPECT_EQ(ClipboardText(), frame->GetOutputFolder());
}
