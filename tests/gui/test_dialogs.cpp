// The password and authorisation-code dialogs on their own: shown for real
// (not modally) and driven through their controls.
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "gui/GuiTestSupport.h"
#include "ui/AuthCodeEntryDlg.h"
#include "ui/NewPassDlg.h"
#include "ui/PasswordDlg.h"

namespace {

// Offers one typed character to the field's validator, as a key press
// would; true when the validator lets it through to the control.
bool TypedCharAccepted(wxTextCtrl* field, wxUniChar c)
{
    wxKeyEvent key(wxEVT_CHAR);
    key.m_uniChar = static_cast<wxChar>(c.GetValue());
    key.m_keyCode = c.IsAscii() ? static_cast<long>(c.GetValue()) : static_cast<long>(WXK_NONE);
    key.SetEventObject(field);
    field->GetValidator()->ProcessEventLocally(key);
    return key.GetSkipped();
}

void SetUnhide(PasswordDlg& dialog, bool ticked)
{
    wxCheckBox* box = dialog.GetUnhideCtrl();
    box->SetValue(ticked);
    wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
    click.SetEventObject(box);
    click.SetInt(ticked ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(click);
}

// Records the text of a message box and closes it with OK.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    explicit ExpectMessage(wxString* text) : text(text) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        *text = box->GetMessage();
        return wxID_OK;
    }

private:
    wxString* text;
};

const wxString kMessage = "Please enter your password:";
const wxString kTitle = "Enter Quillvault Password";

} // namespace

TEST(PasswordDlg, UnhideKeepsTheTextBothWaysAndOkTakesTheVisibleField)
{
    PasswordDlg dialog(nullptr, kMessage, kTitle);
    dialog.Show();
    PumpEvents();
    wxTextCtrl* masked = dialog.GetMaskedCtrl();
    wxTextCtrl* plain = dialog.GetPlainCtrl();
    EXPECT_TRUE(masked->IsShown());
    EXPECT_FALSE(plain->IsShown());
    EXPECT_TRUE(masked->HasFlag(wxTE_PASSWORD));
    EXPECT_FALSE(plain->HasFlag(wxTE_PASSWORD));
    EXPECT_GE(masked->GetSize().x, 300);

    masked->ChangeValue("Typed-So-Far");
    SetUnhide(dialog, true);
    EXPECT_FALSE(masked->IsShown());
    EXPECT_TRUE(plain->IsShown());
    EXPECT_EQ(plain->GetValue(), "Typed-So-Far");
    EXPECT_GE(plain->GetSize().x, 300);
    SaveScreenshot(&dialog, "PasswordDlg");

    plain->AppendText("+more");
    SetUnhide(dialog, false);
    EXPECT_TRUE(masked->IsShown());
    EXPECT_FALSE(plain->IsShown());
    EXPECT_EQ(masked->GetValue(), "Typed-So-Far+more");

    // The masked field keeps its old text; OK must read the plain one.
    SetUnhide(dialog, true);
    plain->ChangeValue("Visible-Text");
    ASSERT_TRUE(ClickButton(&dialog, wxID_OK));
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(dialog.password, "Visible-Text");
    EXPECT_FALSE(dialog.newPasswordRequested);
}

TEST(PasswordDlg, NewPasswordClosesLikeCancel)
{
    PasswordDlg dialog(nullptr, kMessage, kTitle);
    dialog.Show();
    PumpEvents();
    auto* newPassword = wxDynamicCast(dialog.FindWindow(wxID_APPLY), wxButton);
    ASSERT_NE(newPassword, nullptr);
    EXPECT_EQ(newPassword->GetLabel(), "&NEW PASSWORD");
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.FindWindow(wxID_OK));

    dialog.GetMaskedCtrl()->ChangeValue("ignored");
    ASSERT_TRUE(ClickButton(&dialog, wxID_APPLY));
    EXPECT_TRUE(dialog.newPasswordRequested);
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_TRUE(dialog.password.empty());
}

TEST(PasswordValidator, SpaceAndNonAsciiAreRefusedAsTyped)
{
    PasswordDlg prompt(nullptr, kMessage, kTitle);
    NewPassDlg newPrompt(nullptr, "new", "New Quillvault Password");
    const std::vector<std::pair<const char*, wxTextCtrl*>> fields = {
        {"masked", prompt.GetMaskedCtrl()},
        {"plain", prompt.GetPlainCtrl()},
        {"new password", newPrompt.GetPasswordCtrl()},
        {"confirmation", newPrompt.GetConfirmationCtrl()},
    };
    for (const auto& [name, field] : fields) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(TypedCharAccepted(field, ' '));
        EXPECT_FALSE(TypedCharAccepted(field, wxUniChar(0xE9)));   // e acute
        EXPECT_FALSE(TypedCharAccepted(field, wxUniChar(0x20AC))); // euro sign
        EXPECT_TRUE(TypedCharAccepted(field, 'a'));
        EXPECT_TRUE(TypedCharAccepted(field, '~'));
        EXPECT_TRUE(TypedCharAccepted(field, '7'));
    }
}

TEST(PasswordValidator, OkRefusesSpaceOrNonAsciiWithoutShowingThePassword)
{
    struct Case {
        const char* name;
        bool newPrompt;
        bool unhide;
        wxString text;
        wxString message;
    };
    const Case cases[] = {
        {"masked, space", false, false, "pass word", "' ' contains invalid character(s)"},
        {"plain, umlauts", false, true, wxString::FromUTF8("p\xC3\xA4ss-w\xC3\xB6rd"),
         wxString::FromUTF8("'\xC3\xA4\xC3\xB6' contains invalid character(s)")},
        {"new prompt, both entries", true, false,
         wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F"
                            "e 1"),
         wxString::FromUTF8("'\xC3\xBC\xC3\x9F ' contains invalid character(s)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Showing the dialog fills the fields from their values, so the
        // text goes in afterwards.
        std::unique_ptr<wxDialog> dialog;
        if (c.newPrompt) {
            auto* prompt = new NewPassDlg(nullptr, "new", "New Quillvault Password");
            dialog.reset(prompt);
            dialog->Show();
            prompt->GetPasswordCtrl()->ChangeValue(c.text);
            prompt->GetConfirmationCtrl()->ChangeValue(c.text);
        } else {
            auto* prompt = new PasswordDlg(nullptr, kMessage, kTitle);
            dialog.reset(prompt);
            dialog->Show();
            if (c.unhide)
                SetUnhide(*prompt, true);
            (c.unhide ? prompt->GetPlainCtrl() : prompt->GetMaskedCtrl())->ChangeValue(c.text);
        }
        PumpEvents();

        wxString shown;
        wxTEST_DIALOG(ClickButton(dialog.get(), wxID_OK), ExpectMessage(&shown));
        EXPECT_EQ(shown, c.message);
        EXPECT_EQ(shown.find(c.text), wxString::npos);
        EXPECT_TRUE(dialog->IsShown());
    }
}

TEST(NewPassDlg, OkDoesNothingUntilBothEntriesAreEqualAndNotEmpty)
{
    NewPassDlg dialog(nullptr,
                      "Please enter a new password to protect your QuickBooks connections:\n"
                      "(this should not be the same as your QuickBooks Online login)\n",
                      "New Quillvault Password");
    dialog.Show();
    PumpEvents();
    EXPECT_TRUE(dialog.GetPasswordCtrl()->HasFlag(wxTE_PASSWORD));
    EXPECT_TRUE(dialog.GetConfirmationCtrl()->HasFlag(wxTE_PASSWORD));
    EXPECT_GE(dialog.GetPasswordCtrl()->GetSize().x, 300);

    // Any message box here would fail the test through the catch-all hook.
    const std::pair<const char*, const char*> refused[] = {
        {"", ""}, {"Secret-1", ""}, {"", "Secret-1"}, {"Secret-1", "Secret-2"}, {"Secret-1", "secret-1"}};
    for (const auto& [first, second] : refused) {
        SCOPED_TRACE(std::string(first) + " / " + second);
        dialog.GetPasswordCtrl()->ChangeValue(first);
        dialog.GetConfirmationCtrl()->ChangeValue(second);
        ASSERT_TRUE(ClickButton(&dialog, wxID_OK));
        PumpEvents(1);
        EXPECT_TRUE(dialog.IsShown());
    }
    SaveScreenshot(&dialog, "NewPassDlg");

    dialog.GetConfirmationCtrl()->ChangeValue("Secret-1");
    ASSERT_TRUE(ClickButton(&dialog, wxID_OK));
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(dialog.password, "Secret-1");
    EXPECT_TRUE(dialog.confirmation.empty());
}

TEST(AuthCodeEntryDlg, OkTrimsSpacesTabsAndLineFeedsAtBothEnds)
{
    struct Case {
        wxString companyId, code;
        wxString wantCompanyId, wantCode;
    };
    const Case cases[] = {
        {"123145825098721", "L3aVerifier", "123145825098721", "L3aVerifier"},
        {" \t123145825098721\n", "\n\t abc-123 def \t\n", "123145825098721", "abc-123 def"},
        {"  ", "\t", "", ""},
        {"\r42\r", "x\n\ny", "\r42\r", "x\n\ny"}, // carriage returns and inner line feeds stay
    };
    bool shot = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.companyId.utf8_str().data());
        AuthCodeEntryDlg dialog(nullptr, "Enter QuickBooks Authorisation Codes");
        dialog.Show();
        PumpEvents();
        dialog.GetCompanyIdCtrl()->ChangeValue(c.companyId);
        dialog.GetAuthorisationCodeCtrl()->ChangeValue(c.code);
        if (!shot) {
            SaveScreenshot(&dialog, "AuthCodeEntryDlg");
            shot = true;
        }
        ASSERT_TRUE(ClickButton(&dialog, wxID_OK));
        EXPECT_FALSE(dialog.IsShown());
        EXPECT_EQ(dialog.companyId, c.wantCompanyId);
        EXPECT_EQ(dialog.authorisationCode, c.wantCode);
        EXPECT_EQ(dialog.GetCompanyIdCtrl()->GetValue(), c.wantCompanyId);
        EXPECT_EQ(dialog.GetAuthorisationCodeCtrl()->GetValue(), c.wantCode);
    }
}
