#include "ui/ProgramMessageBox.h"

#include <wx/generic/msgdlgg.h>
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
    return box.ShowModal();
}
