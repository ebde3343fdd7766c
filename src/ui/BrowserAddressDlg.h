// The address of a page that no web browser could be opened on, handed to
// the user to open by hand: selectable, and copied by a button.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxTextCtrl;

class BrowserAddressDlg : public wxDialog {
public:
    // `message` says what the page is for; the address follows it in full.
    BrowserAddressDlg(wxWindow* parent, const wxString& title, const wxString& message, const wxString& address,
                      const wxString& copyLabel = "&Copy Address");

    // The address as the box lays it out: broken into lines at fixed places,
    // never hyphenated, since every character of it is to be typed as shown.
    static wxString AddressLines(const wxString& address, size_t lineChars);

    wxTextCtrl* GetAddressCtrl() const { return addressCtrl; }
    wxButton* GetCopyButton() const { return copyButton; }

private:
    void OnCopy(wxCommandEvent& event);
    void CopyAddress();

    wxString address;
    wxTextCtrl* addressCtrl = nullptr;
    wxButton* copyButton = nullptr;
};
