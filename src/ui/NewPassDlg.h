// Asks for a new password twice.
#pragma once

#include <wx/dialog.h>

class wxStaticText;
class wxTextCtrl;

class NewPassDlg : public wxDialog {
public:
    NewPassDlg(wxWindow* parent, const wxString& message, const wxString& title);
    ~NewPassDlg() override;

    wxString password;
    wxString confirmation;

    wxTextCtrl* GetPasswordCtrl() const { return passwordCtrl; }
    wxTextCtrl* GetConfirmationCtrl() const { return confirmationCtrl; }
    wxStaticText* GetDifferLine() const { return differLine; }

private:
    void OnOK(wxCommandEvent& event);

    wxTextCtrl* passwordCtrl = nullptr;
    wxTextCtrl* confirmationCtrl = nullptr;
    wxStaticText* differLine = nullptr;
};
