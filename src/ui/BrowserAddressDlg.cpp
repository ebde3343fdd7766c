#include "ui/BrowserAddressDlg.h"

#include <algorithm>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/MessageFit.h"
#include "ui/Resources.h"

namespace {
// Beyond this the address scrolls.
const int kMaxAddressLines = 8;
} // namespace

wxString BrowserAddressDlg::AddressLines(const wxString& address, size_t lineChars)
{
    lineChars = std::max<size_t>(lineChars, 10);
    wxString lines;
    for (size_t pos = 0; pos < address.length(); pos += lineChars)
        lines += (pos ? "\n" : "") + address.Mid(pos, lineChars);
    return lines;
}

BrowserAddressDlg::BrowserAddressDlg(wxWindow* parent, const wxString& title, const wxString& message,
                                     const wxString& address, const wxString& copyLabel)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE), address(address)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    top->Add(row, 1, wxEXPAND | wxALL, 10);
    row->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmapBundle(wxART_INFORMATION, wxART_MESSAGE_BOX)),
             0, wxALIGN_TOP | wxALL, 5);
    auto* column = new wxBoxSizer(wxVERTICAL);
    row->Add(column, 1, wxEXPAND, 0);
    column->Add(new wxStaticText(this, wxID_ANY, FitLongRuns(message, MessageLineChars(parent))), 0, wxALL, 5);

    // GTK hyphenates the lines it wraps, which would make the address differ
    // from what is to be typed: it comes in lines of its own making instead,
    // as wide as a message box's lines may be, so that the box stays within
    // the screen. A copy holds the address unbroken.
    const size_t lineChars = MessageLineChars(parent);
    const wxString lines = AddressLines(address, lineChars);
    addressCtrl = new wxTextCtrl(this, wxID_ANY, lines, wxDefaultPosition, wxDefaultSize,
                                 wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP, wxDefaultValidator, "address");
    const int lineCount = std::min(static_cast<int>(lines.Freq('\n')) + 1, kMaxAddressLines);
    addressCtrl->SetMinSize(wxSize(addressCtrl->GetTextExtent(lines.BeforeFirst('\n')).x + addressCtrl->FromDIP(30),
                                   addressCtrl->GetCharHeight() * (lineCount + 1) + 8));
    addressCtrl->Bind(wxEVT_TEXT_COPY, [this](wxClipboardTextEvent&) { CopyAddress(); });
    column->Add(addressCtrl, 1, wxEXPAND | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    copyButton = new wxButton(this, wxID_COPY, copyLabel);
    copyButton->SetToolTip("Copy the address to the clipboard, to paste it into a web browser.");
    buttons->Add(copyButton, 0, wxALL, 5);
    buttons->AddStretchSpacer();
    auto* ok = new wxButton(this, wxID_OK);
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, 5);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    SetEscapeId(wxID_OK);
    SetSizerAndFit(top);
    SetIcon(ProgramIcon());
    Centre();
    // The address is selected, so that Ctrl+C copies it as well.
    addressCtrl->SetFocus();
    addressCtrl->SelectAll();

    Bind(wxEVT_BUTTON, &BrowserAddressDlg::OnCopy, this, wxID_COPY);
}

void BrowserAddressDlg::OnCopy(wxCommandEvent&)
{
    CopyAddress();
    copyButton->SetLabel("&Copied");
    // Return then closes the box, rather than copying again.
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->SetFocus();
}

void BrowserAddressDlg::CopyAddress()
{
    if (!wxTheClipboard->Open())
        return;
    wxTheClipboard->SetData(new wxTextDataObject(address));
    wxTheClipboard->Close();
}
