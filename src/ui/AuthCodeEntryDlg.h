// Takes the company ID and the authorisation code that the user copies from
// the browser after consenting.
#pragma once

#include <wx/dialog.h>

class wxTextCtrl;

class AuthCodeEntryDlg : public wxDialog {
public:
    AuthCodeEntryDlg(wxWindow* parent, const wxString& title);

    wxString companyId;
    wxString authorisationCode;

    // Removes spaces, tabs and line feeds at both ends, as pasting leaves them.
    static void TrimCode(wxString& code);

    wxTextCtrl* GetCompanyIdCtrl() const { return companyIdCtrl; }
    wxTextCtrl* GetAuthorisationCodeCtrl() const { return authorisationCodeCtrl; }

private:
    void OnOK(wxCommandEvent& event);

    wxTextCtrl* companyIdCtrl = nullptr;
    wxTextCtrl* authorisationCodeCtrl = nullptr;
};
