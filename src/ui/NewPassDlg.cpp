#include "ui/NewPassDlg.h"

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Common/gwxFileCommon.h"
#include "ui/DialogHelpKey.h"
#include "ui/PasswordValidator.h"
#include "ui/Resources.h"

NewPassDlg::NewPassDlg(wxWindow* parent, const wxString& message, const wxString& title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE)
{
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, message), 0, wxALL, 5);

    // Each field has its label, as the second one has.
    top->Add(new wxStaticText(this, wxID_ANY, "&New password:"), 0, wxLEFT | wxRIGHT | wxTOP, 5);
    passwordCtrl = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD,
                                  PasswordValidator(&password));
    passwordCtrl->SetMinSize(wxSize(300, -1));
    top->Add(passwordCtrl, 0, wxEXPAND | wxALL, 5);

    top->Add(new wxStaticText(this, wxID_ANY, "Please re-enter the new password:"), 0, wxALL, 5);
    confirmationCtrl = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD,
                                      PasswordValidator(&confirmation));
    top->Add(confirmationCtrl, 0, wxEXPAND | wxALL, 5);
    // Says why OK does nothing while the entries differ; empty otherwise.
    differLine = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "differ");
    // A warning's red, readable on the theme's background.
    differLine->SetForegroundColour(wxSystemSettings::GetAppearance().IsDark() ? wxColour(255, 130, 130)
                                                                               : wxColour(170, 20, 20));
    top->Add(differLine, 0, wxLEFT | wxRIGHT, 5);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 5);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 5);

    // A margin around the items' own borders keeps the text off the frame.
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(top, 1, wxEXPAND | wxALL, 5);
    SetSizerAndFit(outer);
    Centre();
    SetIcon(ProgramIcon());
    // The standard buttons would take the first focus: typing starts in the first field.
    passwordCtrl->SetFocus();

    Bind(wxEVT_BUTTON, &NewPassDlg::OnOK, this, wxID_OK);
    // Once the entries agree the line goes.
    for (wxTextCtrl* field : {passwordCtrl, confirmationCtrl})
        field->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
            event.Skip();
            if (!differLine->GetLabel().empty() && passwordCtrl->GetValue() == confirmationCtrl->GetValue())
                differLine->SetLabel(wxString());
        });
    BindHelpKey(this);
}

NewPassDlg::~NewPassDlg()
{
    WipeString(password);
    WipeString(confirmation);
}

void NewPassDlg::OnOK(wxCommandEvent&)
{
    TransferDataFromWindow();
    // Until both entries agree the button does nothing; the line under the
    // fields says why.
    if (password != confirmation) {
        differLine->SetLabel("The two entries differ.");
        Layout();
        return;
    }
    if (password.empty())
        return;
    if (!Validate())
        return;
    // Validated here rather than by the dialog's own OK, whose transfer would
    // read the confirmation back after it has been wiped.
    WipeString(confirmation);
    EndDialog(wxID_OK);
}
