#include "ui/AuthCodeEntryDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "Common/gwxFileCommon.h"
#include "ui/DialogHelpKey.h"
#include "ui/MainFrame.h"
#include "ui/Resources.h"

AuthCodeEntryDlg::AuthCodeEntryDlg(wxWindow* parent, const wxString& title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE)
{
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);

    auto* inner = new wxBoxSizer(wxVERTICAL);
    inner->Add(new wxStaticText(this, wxID_ANY,
                                "After your browser starts, log into QuickBooks Online and Authorise\n"
                                "the program to access your account.\n"
                                "Then, please copy and paste the authorisation codes from\n"
                                "your web browser into the boxes below and click OK.\n"),
               0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* grid = new wxFlexGridSizer(2);
    grid->AddGrowableCol(1);
    companyIdCtrl = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                   wxTextValidator(wxFILTER_NONE, &companyId));
    authorisationCodeCtrl = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                           wxTextValidator(wxFILTER_NONE, &authorisationCode));
    grid->Add(new wxStaticText(this, wxID_ANY, "Company &ID :"), 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, 10);
    grid->Add(companyIdCtrl, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);
    grid->Add(new wxStaticText(this, wxID_ANY, "&Authorisation Code :  "), 0,
              wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, 10);
    grid->Add(authorisationCodeCtrl, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);
    inner->Add(grid, 0, wxEXPAND | wxALL, 5);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(inner, 1, wxEXPAND | wxALL, 10);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 5);

    SetSizerAndFit(top);
    Centre();
    SetIcon(ProgramIcon());
    // The standard buttons would take the first focus: typing starts in the first field.
    companyIdCtrl->SetFocus();

    Bind(wxEVT_BUTTON, &AuthCodeEntryDlg::OnOK, this, wxID_OK);
    BindHelpKey(this, MainFrameIds::Get().authCodeHelp);
}

void AuthCodeEntryDlg::TrimCode(wxString& code)
{
    static const wxString blanks(" \t\n");
    TrimLeadingChars(code, blanks);
    TrimTrailingChars(code, blanks);
}

void AuthCodeEntryDlg::OnOK(wxCommandEvent& event)
{
    TransferDataFromWindow();
    TrimCode(companyId);
    TrimCode(authorisationCode);
    TransferDataToWindow();
    event.Skip(); // the dialog's own OK: validation, then closing
}
