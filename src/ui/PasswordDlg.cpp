#include "ui/PasswordDlg.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include "Common/gwxFileCommon.h"
#include "ui/DialogHelpKey.h"
#include "ui/PasswordValidator.h"
#include "ui/Resources.h"

PasswordDlg::PasswordDlg(wxWindow* parent, const wxString& message, const wxString& title, bool warning)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE)
{
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);

    auto* top = new wxBoxSizer(wxVERTICAL);
    // A prompt that follows a wrong password carries a warning sign.
    auto* messageRow = new wxBoxSizer(wxHORIZONTAL);
    top->Add(messageRow, 0, wxALL, 0);
    if (warning)
        messageRow->Add(new wxStaticBitmap(this, wxID_ANY,
                                           wxArtProvider::GetBitmapBundle(wxART_WARNING, wxART_MESSAGE_BOX),
                                           wxDefaultPosition, wxDefaultSize, 0, "warning"),
                        0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    messageRow->Add(new wxStaticText(this, wxID_ANY, message), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    top->Add(new wxStaticText(this, wxID_ANY, "&Password:"), 0, wxLEFT | wxRIGHT | wxTOP, 5);

    maskedCtrl = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD,
                                PasswordValidator(&maskedValue));
    maskedCtrl->SetMinSize(wxSize(300, -1));
    top->Add(maskedCtrl, 0, wxEXPAND | wxALL, 5);

    plainCtrl =
        new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, PasswordValidator(&plainValue));
    plainCtrl->SetMinSize(wxSize(300, -1));
    top->Add(plainCtrl, 0, wxEXPAND | wxALL, 5);
    // The hidden field is disabled too, so that OK validates only what the user sees.
    plainCtrl->Hide();
    plainCtrl->Disable();

    unhideCtrl = new wxCheckBox(this, wxID_ANY, "&Unhide password", wxDefaultPosition, wxDefaultSize, 0,
                                wxGenericValidator(&unhide));
    top->Add(unhideCtrl, 0, wxALL, 5);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 5);

    auto* buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(this, wxID_OK);
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_APPLY, "&NEW PASSWORD"));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 1, wxEXPAND | wxALL, 5);

    // A margin around the items' own borders keeps the text off the frame.
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(top, 1, wxEXPAND | wxALL, 5);
    SetSizerAndFit(outer);
    Centre();
    SetIcon(ProgramIcon());

    unhideCtrl->Bind(wxEVT_CHECKBOX, &PasswordDlg::OnUnhide, this);
    Bind(wxEVT_BUTTON, &PasswordDlg::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &PasswordDlg::OnNewPassword, this, wxID_APPLY);
    BindHelpKey(this);
}

PasswordDlg::~PasswordDlg()
{
    WipeString(password);
    WipeString(maskedValue);
    WipeString(plainValue);
}

void PasswordDlg::OnUnhide(wxCommandEvent&)
{
    TransferDataFromWindow();
    if (unhide) {
        password = maskedValue;
        plainValue = password;
    } else {
        password = plainValue;
        maskedValue = password;
    }
    maskedCtrl->Show(!unhide);
    maskedCtrl->Enable(!unhide);
    plainCtrl->Show(unhide);
    plainCtrl->Enable(unhide);
    TransferDataToWindow();
    Layout();
    Refresh();
}

void PasswordDlg::OnOK(wxCommandEvent& event)
{
    TransferDataFromWindow();
    password = unhide ? plainValue : maskedValue;
    event.Skip(); // the dialog's own OK: validation, then closing
}

void PasswordDlg::OnNewPassword(wxCommandEvent&)
{
    newPasswordRequested = true;
    Close(); // ends like Cancel
}
