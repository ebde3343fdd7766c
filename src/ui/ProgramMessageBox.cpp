#include "ui/ProgramMessageBox.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/generic/msgdlgg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/modalhook.h>

#include "ui/Resources.h"

ProgramMessageBox::ProgramMessageBox(wxWindow* parent, const wxString& message, const wxString& caption, long style)
    : wxMessageDialog(parent, message, caption, style)
{
}

void ProgramMessageBox::DoSetCustomLabel(wxString& var, const ButtonLabel& label)
{
    wxMessageDialog::DoSetCustomLabel(var, label);
    const wxString text = label.GetAsString();
    if (&var == &GetCustomYesLabel())
        yesText = text;
    else if (&var == &GetCustomNoLabel())
        noText = text;
    else if (&var == &GetCustomOKLabel())
        okText = text;
    else if (&var == &GetCustomCancelLabel())
        cancelText = text;
    else if (&var == &GetCustomHelpLabel())
        helpText = text;
}

namespace {

// The toolkit's box keeps 10 pixels right of the text against the icon and
// 30 more on its left; a box is made at least as wide as its title too, so
// that the title bar shows it whole.
void EvenOut(wxDialog* box)
{
    wxSizer* top = box->GetSizer();
    wxSizerItem* iconAndText = top ? top->GetItem(size_t{0}) : nullptr;
    if (!iconAndText || !iconAndText->IsSizer())
        return;
    int left = 0;
    if (wxSizerItem* icon = iconAndText->GetSizer()->GetItem(size_t{0}); icon && icon->IsWindow())
        left = icon->GetSize().x + icon->GetBorder();
    wxSizer* inner = iconAndText->GetSizer();
    top->Detach(0); // the item goes, its sizer stays
    auto* even = new wxBoxSizer(wxHORIZONTAL);
    even->Add(inner, 1, wxRIGHT, std::max(left, box->FromDIP(20)));
    top->Insert(0, even, 1, wxLEFT | wxTOP, box->FromDIP(10));

    wxClientDC dc(box);
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold());
    // The title bar's buttons and the icon take room of their own.
    const int titleWidth = dc.GetTextExtent(box->GetTitle()).x + box->FromDIP(140);
    top->SetMinSize(wxSize(titleWidth, -1));
    top->SetSizeHints(box);
    box->Layout();
    if (box->GetParent())
        box->CentreOnParent();
    else
        box->CentreOnScreen();
}

} // namespace

int ProgramMessageBox::ShowModal()
{
    // Hooks see this box, as they would see the toolkit's.
    const int hooked = wxModalDialogHook::CallEnter(this);
    if (hooked != wxID_NONE)
        return hooked;
    wxModalDialogHookExitGuard exitGuard(this);

    wxGenericMessageDialog box(GetParent(), GetMessage(), GetCaption(), GetMessageDialogStyle());
    box.SetExtendedMessage(GetExtendedMessage());
    const long style = GetMessageDialogStyle();
    if (style & wxYES_NO) {
        const wxString yes = yesText.empty() ? wxString(wxGetStockLabel(wxID_YES)) : yesText;
        const wxString no = noText.empty() ? wxString(wxGetStockLabel(wxID_NO)) : noText;
        if (style & wxCANCEL)
            box.SetYesNoCancelLabels(yes, no, cancelText.empty() ? wxGetStockLabel(wxID_CANCEL) : cancelText);
        else
            box.SetYesNoLabels(yes, no);
    } else if (style & wxCANCEL) {
        box.SetOKCancelLabels(okText.empty() ? wxGetStockLabel(wxID_OK) : okText,
                              cancelText.empty() ? wxGetStockLabel(wxID_CANCEL) : cancelText);
    } else if (!okText.empty()) {
        box.SetOKLabel(okText);
    }
    if (!helpText.empty())
        box.SetHelpLabel(helpText);
    box.SetIcon(ProgramIcon());
    bool evened = false;
    const auto evenOnce = [&box, &evened] {
        if (!evened) {
            evened = true;
            EvenOut(&box);
        }
    };
    box.Bind(wxEVT_INIT_DIALOG, [evenOnce](wxInitDialogEvent& event) {
        event.Skip();
        evenOnce();
    });
    box.Bind(wxEVT_SHOW, [evenOnce](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown())
            evenOnce();
    });
    return box.ShowModal();
}
