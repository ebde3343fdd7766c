// How the application log reaches the user: the error box with Copy and OK,
// the plain box, several entries in one dialog, and the status bar.
#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>

#include "app/MyLogGui.h"
#include "gui/GuiTestSupport.h"
#include "ui/ErrorAdvice.h"
#include "ui/MainFrame.h"

namespace {

// The program's log display for one test.
class ScopedLogGui {
public:
    ScopedLogGui() : previous(wxLog::SetActiveTarget(new MyLogGui)) {}
    ~ScopedLogGui() { delete wxLog::SetActiveTarget(previous); }

private:
    wxLog* previous;
};

// Any dialog; records whether it was a plain message box.
class ExpectLogDialog : public wxExpectModalBase<wxDialog, ExpectLogDialog> {
public:
    explicit ExpectLogDialog(bool* wasMessageBox, wxRect* rect = nullptr) : wasMessageBox(wasMessageBox), rect(rect) {}

protected:
    int OnInvoked(wxDialog* dialog) const override
    {
        *wasMessageBox = dynamic_cast<wxMessageDialog*>(dialog) != nullptr;
        if (rect)
            *rect = dialog->GetScreenRect();
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override { return "the log dialog"; }

private:
    bool* wasMessageBox;
    wxRect* rect;
};

} // namespace

TEST(ShellLog, ErrorBoxOffersCopyAndOKAndOnlyCopyFillsTheClipboard)
{
    wxMessageDialog labels(nullptr, "", "", wxOK | wxCANCEL);
    labels.SetOKCancelLabels(wxID_COPY, wxID_OK);
    const wxString message = "Error - File not found:\n/tmp/missing \"file\".csv";
    const struct {
        int pressed;
        wxString clipboard;
    } table[] = {{wxID_OK, WithAdvice(message)}, {wxID_CANCEL, "left alone"}};

    ScopedLogGui display;
    for (const auto& row : table) {
        SCOPED_TRACE(row.pressed);
        SetClipboardText("left alone");
        MessageBoxSeen seen;
        wxLogError("%s", message);
        wxTEST_DIALOG(wxLog::FlushActive(), ExpectMessageBox(row.pressed, &seen));

        // The error's text, then its next step.
        EXPECT_EQ(seen.message, WithAdvice(message));
        EXPECT_NE(seen.message, message);
        EXPECT_EQ(seen.title, "Quillvault Error");
        EXPECT_TRUE(seen.style & wxICON_ERROR);
        EXPECT_EQ(seen.style & (wxOK | wxCANCEL | wxCANCEL_DEFAULT), wxOK | wxCANCEL | wxCANCEL_DEFAULT);
        EXPECT_EQ(seen.okLabel, labels.GetOKLabel());
        EXPECT_EQ(seen.cancelLabel, labels.GetCancelLabel());
        EXPECT_EQ(ClipboardText(), row.clipboard);
    }
}

TEST(ShellLog, WarningsAndMessagesGetAPlainBoxWithOK)
{
    const struct {
        wxLogLevel level;
        long icon;
        const char* title;
    } table[] = {{wxLOG_Warning, wxICON_WARNING, "Quillvault Warning"},
                 {wxLOG_Message, wxICON_INFORMATION, "Quillvault Information"}};
    ScopedLogGui display;
    for (const auto& row : table) {
        SCOPED_TRACE(row.title);
        SetClipboardText("left alone");
        MessageBoxSeen seen;
        wxLogGeneric(row.level, "Downloaded %i of %i backup files.", 32, 32);
        wxTEST_DIALOG(wxLog::FlushActive(), ExpectMessageBox(wxID_OK, &seen));

        EXPECT_EQ(seen.message, "Downloaded 32 of 32 backup files.");
        EXPECT_EQ(seen.title, row.title);
        EXPECT_TRUE(seen.style & row.icon);
        EXPECT_TRUE(seen.style & wxOK);
        EXPECT_FALSE(seen.style & wxCANCEL);
        EXPECT_EQ(ClipboardText(), "left alone");
    }
}

TEST(ShellLog, TwoErrorsShareOneLogDialogOverTheWindow)
{
    ScopedLogGui display;
    TestMainFrame frame;
    // Away from the middle of the screen, where the toolkit puts the dialog.
    frame->Move(10, 10);
    PumpEvents();
    bool wasMessageBox = true;
    wxRect rect;
    wxLogError("First failure.");
    wxLogError("Second failure.");
    wxTEST_DIALOG(wxLog::FlushActive(), ExpectLogDialog(&wasMessageBox, &rect));
    EXPECT_FALSE(wasMessageBox);
    const wxRect window = frame->GetScreenRect();
    EXPECT_NEAR(rect.x + rect.width / 2, window.x + window.width / 2, 2);
    EXPECT_NEAR(rect.y + rect.height / 2, window.y + window.height / 2, 2);
}

TEST(ShellLog, StatusEntriesGoToTheStatusBarAndCommandsClearIt)
{
    ScopedLogGui display;
    TestMainFrame frame;
    wxLogStatus(frame.get(), "Saving Backup Files...");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "Saving Backup Files...");

    SendCommand(frame.get(), MainFrameIds::Get().rawXML);

    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "");
}
