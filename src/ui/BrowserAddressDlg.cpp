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

BrowserAddressDlg::BrowserAddressDlg(wxWindow* parent, const wxString& title, const wxString& message,
                                     const wxString& address)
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

    // Wrapped anywhere, since an address has no spaces to wrap at; as wide as
    // a message box's lines may be, so that the box stays within the screen.
    addressCtrl = new wxTextCtrl(this, wxID_ANY, address, wxDefaultPosition, wxDefaultSize,
                                 wxTE_MULTILINE | wxTE_READONLY | wxTE_BESTWRAP, wxDefaultValidator, "address");
    const int charWidth = std::max(1, addressCtrl->GetCharWidth());
    const int width = charWidth * static_cast<int>(MessageLineChars(parent));
    const int textWidth = addressCtrl->GetTextExtent(address).x;
    const int lines = std::clamp(textWidth / std::max(1, width - 4 * charWidth) + 1, 1, kMaxAddressLines);
    addressCtrl->SetMinSize(wxSize(width, addressCtrl->GetCharHeight() * (lines + 1) + 8));
    column->Add(addressCtrl, 1, wxEXPAND | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    copyButton = new wxButton(this, wxID_COPY, "&Copy Address");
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
    if (!wxTheClipboard->Open())
        return;
    wxTheClipboard->SetData(new wxTextDataObject(address));
    wxTheClipboard->Close();
    copyButton->SetLabel("&Copied");
}
