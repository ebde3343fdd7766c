// Where typing goes when a prompt opens: a person types at once, with real
// keys, and expects the text in the first field.
#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include "gui/GuiTestSupport.h"
#include "ui/AuthCodeEntryDlg.h"
#include "ui/NewPassDlg.h"

namespace {

// Shows `dialog` modally, types `text` with real keys once it is up, and
// returns what the field `field` then holds.
template <class T> wxString TypedInto(T& dialog, wxTextCtrl* (T::*field)() const, const wxString& text)
{
    wxString received;
    ScopedRealDialogs real([&](wxDialog* shown) {
        WaitUntil([shown] { return shown->IsShownOnScreen(); }, 5);
        TypeRealText(shown, text);
        received = (dialog.*field)()->GetValue();
        shown->EndModal(wxID_CANCEL);
    });
    ModalWatchdog watchdog;
    dialog.ShowModal();
    return received;
}

} // namespace

TEST(DialogFocus, TypingGoesIntoTheFirstFieldOfTheNewPasswordPrompt)
{
    NewPassDlg dialog(nullptr, "Please enter a new password:", "New Quillvault Password");
    EXPECT_EQ(TypedInto(dialog, &NewPassDlg::GetPasswordCtrl, "typed1"), "typed1");
    EXPECT_EQ(dialog.GetConfirmationCtrl()->GetValue(), "");
}

TEST(DialogFocus, TypingGoesIntoTheCompanyIdOfTheCodeEntry)
{
    AuthCodeEntryDlg dialog(nullptr, "Enter QuickBooks Authorisation Codes");
    EXPECT_EQ(TypedInto(dialog, &AuthCodeEntryDlg::GetCompanyIdCtrl, "9130355"), "9130355");
    EXPECT_EQ(dialog.GetAuthorisationCodeCtrl()->GetValue(), "");
}
