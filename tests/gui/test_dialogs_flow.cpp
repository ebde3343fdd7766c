// The password check of the main window and the program's answers to the
// core's questions, with the dialogs intercepted by the toolkit's test hook.
// Inside the hook each dialog is still driven through its own controls and
// buttons, so its handlers run as they would for the user.
#include <vector>

#include <gtest/gtest.h>
#include <wx/choicdlg.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Common/gwxFileCommon.h"
#include "app/MainApp.h"
#include "gui/GuiTestSupport.h"
#include "ui/AuthCodeEntryDlg.h"
#include "ui/GuiUserInteraction.h"
#include "ui/MainFrame.h"
#include "ui/NewPassDlg.h"
#include "ui/PasswordDlg.h"

namespace {

// Stands in for the help book and remembers what was asked for (0: contents).
class RecordingHelp : public wxHelpControllerBase {
public:
    std::vector<int> shown;
    bool LoadFile(const wxString&) override { return true; }
    bool DisplayContents() override
    {
        shown.push_back(0);
        return true;
    }
    bool DisplaySection(int section) override
    {
        shown.push_back(section);
        return true;
    }
    bool DisplayBlock(long) override { return true; }
    bool KeywordSearch(const wxString&, wxHelpSearchMode) override { return true; }
    bool Quit() override { return true; }
};

// F1 pressed in `window`; the key event travels up to its dialog.
void PressF1(wxWindow* window)
{
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_F1;
    key.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(key);
}

wxString FirstLabel(wxWindow* dialog)
{
    for (wxWindow* child : dialog->GetChildren())
        if (auto* text = wxDynamicCast(child, wxStaticText))
            return text->GetLabel();
    return wxString();
}

// What a prompt looked like while it was open.
struct Prompt {
    wxString title;
    wxString message;
    int helpTopic = -1;
    std::vector<int> helpOnF1;
};

Prompt Observe(wxDialog* dialog, wxWindow* focus, RecordingHelp* help)
{
    Prompt seen;
    seen.title = dialog->GetTitle();
    seen.message = FirstLabel(dialog);
    auto* frame = wxDynamicCast(dialog->GetParent(), MainFrame);
    EXPECT_NE(frame, nullptr) << "the prompt's parent is not the main window";
    if (frame)
        seen.helpTopic = frame->GetHelpTopic();
    const size_t before = help->shown.size();
    PressF1(focus);
    seen.helpOnF1.assign(help->shown.begin() + before, help->shown.end());
    return seen;
}

class ExpectPasswordDlg : public wxExpectModalBase<PasswordDlg, ExpectPasswordDlg> {
public:
    enum Answer { Ok, NewPassword, Cancel };
    ExpectPasswordDlg(Answer answer, wxString password, std::vector<Prompt>* seen, RecordingHelp* help)
        : answer(answer), password(std::move(password)), seen(seen), help(help)
    {
    }

protected:
    int OnInvoked(PasswordDlg* dialog) const override
    {
        seen->push_back(Observe(dialog, dialog->GetMaskedCtrl(), help));
        switch (answer) {
        case Ok:
            dialog->GetMaskedCtrl()->ChangeValue(password);
            EXPECT_TRUE(ClickButton(dialog, wxID_OK));
            EXPECT_EQ(dialog->password, password);
            return wxID_OK;
        case NewPassword:
            EXPECT_TRUE(ClickButton(dialog, wxID_APPLY));
            EXPECT_TRUE(dialog->newPasswordRequested);
            return wxID_CANCEL;
        case Cancel:
            break;
        }
        return wxID_CANCEL;
    }

private:
    Answer answer;
    wxString password;
    std::vector<Prompt>* seen;
    RecordingHelp* help;
};

class ExpectNewPassDlg : public wxExpectModalBase<NewPassDlg, ExpectNewPassDlg> {
public:
    // An empty password cancels.
    ExpectNewPassDlg(wxString password, std::vector<Prompt>* seen, RecordingHelp* help)
        : password(std::move(password)), seen(seen), help(help)
    {
    }

protected:
    int OnInvoked(NewPassDlg* dialog) const override
    {
        seen->push_back(Observe(dialog, dialog->GetConfirmationCtrl(), help));
        if (password.empty())
            return wxID_CANCEL;
        dialog->GetPasswordCtrl()->ChangeValue(password);
        dialog->GetConfirmationCtrl()->ChangeValue(password);
        EXPECT_TRUE(ClickButton(dialog, wxID_OK));
        return wxID_OK;
    }

private:
    wxString password;
    std::vector<Prompt>* seen;
    RecordingHelp* help;
};

const wxString kNewMessage = "Please enter a new password to protect your QuickBooks connections:\n"
                             "(this should not be the same as your QuickBooks Online login)\n";
const wxString kReauthorise = "After password change Quillvault must be re-authorised on QuickBooks.";

wxString ReadFile(const wxString& path)
{
    wxString text;
    wxFFile file(path, "rb");
    if (file.IsOpened())
        file.ReadAll(&text, wxConvUTF8);
    return text;
}

class DialogFlow : public testing::Test {
protected:
    void SetUp() override
    {
        savedHelp = wxGetApp().helpController;
        wxGetApp().helpController = &help;
        path = frame->GetLockFile().GetFilePath();
        RemoveCredentialFile();
    }
    void TearDown() override
    {
        RemoveCredentialFile();
        wxGetApp().helpController = savedHelp;
    }
    void RemoveCredentialFile()
    {
        if (wxFileName::DirExists(path))
            wxFileName::Rmdir(path);
        if (wxFileName::FileExists(path))
            wxRemoveFile(path);
    }

    // A credential file under `password` holding one company, as left by
    // an earlier run.
    void StoreFileWithCompany(const wxString& password)
    {
        std::vector<Prompt> seen;
        bool ok = false;
        wxTEST_DIALOG(ok = frame->PasswordCheck(), ExpectNewPassDlg(password, &seen, &help));
        ASSERT_TRUE(ok);
        wxString name = "Sample Company";
        ASSERT_TRUE(frame->GetLockFile().SaveAuthentication(name, "9130350000000001", "token", "token-secret",
                                                            wxDateTime::Now()));
        ASSERT_EQ(frame->GetLockFile().GetNames().size(), 1u);
        log.Clear();
    }

    // Every way out leaves the contents as help topic and a clear status bar.
    void ExpectPromptStateRestored()
    {
        EXPECT_EQ(frame->GetHelpTopic(), 0);
        const std::vector<wxString> status = log.Texts(wxLOG_Status);
        ASSERT_GE(status.size(), 2u);
        EXPECT_EQ(status.front(), "Quillvault Password...");
        EXPECT_EQ(status.back(), "");
        const size_t before = help.shown.size();
        PressF1(frame.get());
        PumpEvents();
        ASSERT_EQ(help.shown.size(), before + 1);
        EXPECT_EQ(help.shown.back(), 0);
    }

    TestMainFrame frame;
    LogCapture log;
    RecordingHelp help;
    wxHelpControllerBase* savedHelp = nullptr;
    wxString path;
};

} // namespace

TEST_F(DialogFlow, FirstRunAsksForANewPasswordAtOnceAndCreatesTheFile)
{
    std::vector<Prompt> seen;
    bool ok = false;
    wxTEST_DIALOG(ok = frame->PasswordCheck(), ExpectNewPassDlg("First-Pass1", &seen, &help));
    EXPECT_TRUE(ok);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "New Quillvault Password");
    EXPECT_EQ(seen[0].message, kNewMessage);
    EXPECT_EQ(seen[0].helpTopic, 4);
    EXPECT_EQ(seen[0].helpOnF1, std::vector<int>{4});

    EXPECT_TRUE(wxFileName::FileExists(path));
    EXPECT_TRUE(frame->GetLockFile().IsLoaded());
    wxString same = "First-Pass1";
    EXPECT_TRUE(frame->GetLockFile().CheckPassword(same));
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();
    ExpectPromptStateRestored();
}

TEST_F(DialogFlow, WrongPasswordAsksAgainUntilTheRightOne)
{
    StoreFileWithCompany("Right-Pass1");
    std::vector<Prompt> seen;
    bool ok = false;
    wxTEST_DIALOG(ok = frame->PasswordCheck(), ExpectPasswordDlg(ExpectPasswordDlg::Ok, "wrong-pass", &seen, &help),
                  ExpectPasswordDlg(ExpectPasswordDlg::Ok, "Right-Pass", &seen, &help),
                  ExpectPasswordDlg(ExpectPasswordDlg::Ok, "Right-Pass1", &seen, &help));
    EXPECT_TRUE(ok);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].title, "Enter Quillvault Password");
    EXPECT_EQ(seen[0].message, "Please enter your password:");
    for (const Prompt& prompt : seen) {
        EXPECT_EQ(prompt.helpTopic, 3);
        EXPECT_EQ(prompt.helpOnF1, std::vector<int>{3});
    }
    EXPECT_EQ(seen[1].message, "Invalid Password - Please try again");
    EXPECT_EQ(seen[2].message, "Invalid Password - Please try again");
    EXPECT_EQ(seen[2].title, "Enter Quillvault Password");
    EXPECT_EQ(frame->GetLockFile().GetNames().size(), 1u);
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();
    ExpectPromptStateRestored();
}

TEST_F(DialogFlow, NewPasswordReplacesTheFileWithAnEmptyOne)
{
    StoreFileWithCompany("Old-Pass1");
    std::vector<Prompt> seen;
    bool ok = false;
    wxTEST_DIALOG(ok = frame->PasswordCheck(), ExpectPasswordDlg(ExpectPasswordDlg::NewPassword, "", &seen, &help),
                  ExpectNewPassDlg("New-Pass2", &seen, &help));
    EXPECT_TRUE(ok);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].title, "New Quillvault Password");
    EXPECT_EQ(seen[1].message, kNewMessage + kReauthorise);
    EXPECT_EQ(seen[1].helpTopic, 4);
    EXPECT_EQ(seen[1].helpOnF1, std::vector<int>{4});

    EXPECT_TRUE(frame->GetLockFile().GetNames().empty());
    wxString content = ReadFile(path);
    content.Trim();
    EXPECT_FALSE(content.empty());
    EXPECT_EQ(content.find_first_of("\r\n"), wxString::npos) << "more than the header line";
    wxString newPassword = "New-Pass2";
    EXPECT_TRUE(frame->GetLockFile().CheckPassword(newPassword));
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();
    ExpectPromptStateRestored();
}

TEST_F(DialogFlow, CancelEndsFalseAndLeavesTheFileAlone)
{
    {
        SCOPED_TRACE("no file, new-password prompt cancelled");
        std::vector<Prompt> seen;
        bool ok = true;
        wxTEST_DIALOG(ok = frame->PasswordCheck(), ExpectNewPassDlg("", &seen, &help));
        EXPECT_FALSE(ok);
        EXPECT_FALSE(wxFileName::Exists(path));
        ExpectPromptStateRestored();
    }
    StoreFileWithCompany("Kept-Pass1");
    const wxString before = ReadFile(path);
    {
        SCOPED_TRACE("password prompt cancelled");
        std::vector<Prompt> seen;
        bool ok = true;
        wxTEST_DIALOG(ok = frame->PasswordCheck(), ExpectPasswordDlg(ExpectPasswordDlg::Cancel, "", &seen, &help));
        EXPECT_FALSE(ok);
        EXPECT_EQ(ReadFile(path), before);
        ExpectPromptStateRestored();
    }
    log.Clear();
    {
        SCOPED_TRACE("NEW PASSWORD, then the new-password prompt cancelled");
        std::vector<Prompt> seen;
        bool ok = true;
        wxTEST_DIALOG(ok = frame->PasswordCheck(), ExpectPasswordDlg(ExpectPasswordDlg::NewPassword, "", &seen, &help),
                      ExpectNewPassDlg("", &seen, &help));
        EXPECT_FALSE(ok);
        EXPECT_EQ(ReadFile(path), before);
        ExpectPromptStateRestored();
    }
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();
}

TEST_F(DialogFlow, UnreadableFileIsReportedAndNeverReplaced)
{
    // A folder where the file belongs: it cannot be read, and what it holds
    // must not be lost to a new password.
    ASSERT_TRUE(wxFileName::Mkdir(path, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    // Any prompt that came would fail the test in the test main's hook.
    EXPECT_FALSE(frame->PasswordCheck());
    EXPECT_EQ(log.Errors(), std::vector<wxString>{"Error - Failed to read file:\n" + path + "\nIs a directory"});
    EXPECT_TRUE(wxFileName::DirExists(path));
    EXPECT_FALSE(frame->GetLockFile().IsLoaded());
    ExpectPromptStateRestored();
}

namespace {

class ExpectChoice : public wxExpectModalBase<wxSingleChoiceDialog, ExpectChoice> {
public:
    // `pick` < 0 cancels.
    ExpectChoice(int pick, wxArrayString* entries, wxString* caption) : pick(pick), entries(entries), caption(caption)
    {
    }

protected:
    int OnInvoked(wxSingleChoiceDialog* dialog) const override
    {
        *caption = dialog->GetTitle();
        EXPECT_EQ(dialog->GetSelection(), 0);
        for (wxWindow* child : dialog->GetChildren())
            if (auto* list = wxDynamicCast(child, wxListBox))
                *entries = list->GetStrings();
        if (pick < 0)
            return wxID_CANCEL;
        dialog->SetSelection(pick);
        return wxID_OK;
    }

private:
    int pick;
    wxArrayString* entries;
    wxString* caption;
};

class ExpectCodes : public wxExpectModalBase<AuthCodeEntryDlg, ExpectCodes> {
public:
    ExpectCodes(wxString companyId, wxString code, RecordingHelp* help, std::vector<int>* helpOnF1)
        : companyId(std::move(companyId)), code(std::move(code)), help(help), helpOnF1(helpOnF1)
    {
    }

protected:
    int OnInvoked(AuthCodeEntryDlg* dialog) const override
    {
        EXPECT_EQ(dialog->GetTitle(), "Enter QuickBooks Authorisation Codes");
        EXPECT_EQ(dialog->GetParent(), wxTheApp->GetTopWindow());
        const size_t before = help->shown.size();
        PressF1(dialog->GetAuthorisationCodeCtrl());
        helpOnF1->assign(help->shown.begin() + before, help->shown.end());
        if (code.empty())
            return wxID_CANCEL;
        dialog->GetCompanyIdCtrl()->ChangeValue(companyId);
        dialog->GetAuthorisationCodeCtrl()->ChangeValue(code);
        EXPECT_TRUE(ClickButton(dialog, wxID_OK));
        return wxID_OK;
    }

private:
    wxString companyId, code;
    RecordingHelp* help;
    std::vector<int>* helpOnF1;
};

class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
public:
    ExpectBox(int answer, long* style, wxString* caption) : answer(answer), style(style), caption(caption) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        *style = box->GetMessageDialogStyle();
        *caption = box->GetTitle();
        return answer;
    }

private:
    int answer;
    long* style;
    wxString* caption;
};

} // namespace

TEST_F(DialogFlow, CompanyChooserListsStoredCompaniesThenNew)
{
    StoreFileWithCompany("Chooser-Pass1");
    wxString second = "Second Company";
    ASSERT_TRUE(frame->GetLockFile().SaveAuthentication(second, "9130350000000002", "t2", "s2", wxDateTime::Now()));

    wxArrayString entries;
    wxString caption;
    wxString name = "unchanged";
    int result = 9;
    wxTEST_DIALOG(result = frame->GetLockFile().ChooseCompany(name), ExpectChoice(1, &entries, &caption));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(name, "Second Company");
    EXPECT_EQ(caption, "Select QuickBooks Company");
    EXPECT_EQ(entries, wxArrayString(3, std::vector<wxString>{"Sample Company", "Second Company", "--NEW--"}.data()));

    wxTEST_DIALOG(result = frame->GetLockFile().ChooseCompany(name), ExpectChoice(2, &entries, &caption));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(name, "");

    name = "unchanged";
    wxTEST_DIALOG(result = frame->GetLockFile().ChooseCompany(name), ExpectChoice(-1, &entries, &caption));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(name, "unchanged");
}

TEST_F(DialogFlow, CodeEntryReturnsTrimmedCodesAndItsF1ShowsTopicFive)
{
    GuiUserInteraction interaction(frame.get());
    wxString companyId, code;
    std::vector<int> helpOnF1;
    bool ok = false;
    wxTEST_DIALOG(ok = interaction.EnterAuthorisationCodes("Enter QuickBooks Authorisation Codes", companyId, code),
                  ExpectCodes(" 9130350000000003\t\n", "\t oauth-verifier-1 \n", &help, &helpOnF1));
    EXPECT_TRUE(ok);
    EXPECT_EQ(companyId, "9130350000000003");
    EXPECT_EQ(code, "oauth-verifier-1");
    EXPECT_EQ(helpOnF1, std::vector<int>{5});
    EXPECT_EQ(frame->GetHelpTopic(), 0);

    wxTEST_DIALOG(ok = interaction.EnterAuthorisationCodes("Enter QuickBooks Authorisation Codes", companyId, code),
                  ExpectCodes("", "", &help, &helpOnF1));
    EXPECT_FALSE(ok);
}

TEST_F(DialogFlow, QuestionBoxesAnswerWithTheirOwnButtons)
{
    GuiUserInteraction interaction(frame.get());
    long style = 0;
    wxString caption;
    bool answer = false;
    wxTEST_DIALOG(answer = interaction.ConfirmOkCancel("Initiating Browser Connection", "text"),
                  ExpectBox(wxID_OK, &style, &caption));
    EXPECT_TRUE(answer);
    EXPECT_EQ(caption, "Initiating Browser Connection");
    EXPECT_EQ(style & (wxOK | wxCANCEL | wxICON_MASK), wxOK | wxCANCEL | wxICON_WARNING);
    wxTEST_DIALOG(answer = interaction.ConfirmOkCancel("Initiating Browser Connection", "text"),
                  ExpectBox(wxID_CANCEL, &style, &caption));
    EXPECT_FALSE(answer);

    wxTEST_DIALOG(answer = interaction.AskYesNo("Company Name Change", "text"), ExpectBox(wxID_YES, &style, &caption));
    EXPECT_TRUE(answer);
    EXPECT_EQ(caption, "Company Name Change");
    EXPECT_EQ(style & (wxYES_NO | wxOK | wxCANCEL), wxYES_NO);
    wxTEST_DIALOG(answer = interaction.AskYesNo("Company Name Change", "text"), ExpectBox(wxID_NO, &style, &caption));
    EXPECT_FALSE(answer);
}
