#include "ui/DialogHelpKey.h"

#include <wx/dialog.h>

void BindHelpKey(wxDialog* dialog, long topic)
{
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog, topic](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_F1 || !dialog->GetParent()) {
            event.Skip();
            return;
        }
        wxCommandEvent help(wxEVT_MENU, wxID_CONTEXT_HELP);
        help.SetEventObject(dialog);
        help.SetExtraLong(topic);
        dialog->GetParent()->GetEventHandler()->ProcessEvent(help);
    });
}
