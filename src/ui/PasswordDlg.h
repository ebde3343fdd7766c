// Asks for the password of the credential file, with the offer to start over
// under a new password.
#pragma once

#include <wx/dialog.h>

class wxCheckBox;
class wxTextCtrl;

class PasswordDlg : public wxDialog {
public:
    // `warning`: the prompt follows a wrong password, and looks like a warning.
    PasswordDlg(wxWindow* parent, const wxString& message, const wxString& title, bool warning = false);
    ~PasswordDlg() override;

    wxString password;                 // set by OK
    bool newPasswordRequested = false; // "NEW PASSWORD" was pressed
    bool unhide = false;
    wxString maskedValue;
    wxString plainValue;

    wxTextCtrl* GetMaskedCtrl() const { return maskedCtrl; }
    wxTextCtrl* GetPlainCtrl() const { return plainCtrl; }
    wxCheckBox* GetUnhideCtrl() const { return unhideCtrl; }

private:
    void OnUnhide(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnNewPassword(wxCommandEvent& event);

    wxTextCtrl* maskedCtrl = nullptr;
    wxTextCtrl* plainCtrl = nullptr;
    wxCheckBox* unhideCtrl = nullptr;
};
