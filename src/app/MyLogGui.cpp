#include "app/MyLogGui.h"

#include <wx/clipbrd.h>
#include <wx/msgdlg.h>

#include "ui/Resources.h"

void MyLogGui::DoShowSingleLogMessage(const wxString& message, const wxString& title, int style)
{
    if (style & wxICON_ERROR) {
        // OK carries "Copy" and Cancel carries "OK", so that Enter and Escape
        // both just close the box and only an explicit click copies.
        wxMessageDialog dialog(nullptr, message, title, style | wxOK | wxCANCEL | wxCANCEL_DEFAULT);
        dialog.SetIcon(ProgramIcon());
        dialog.SetOKCancelLabels(wxID_COPY, wxID_OK);
        if (dialog.ShowModal() == wxID_OK && wxTheClipboard->Open()) {
            wxTheClipboard->SetData(new wxTextDataObject(message));
            wxTheClipboard->Close();
        }
        return;
    }
    wxMessageDialog dialog(nullptr, message, title, style | wxOK);
    dialog.SetIcon(ProgramIcon());
    dialog.ShowModal();
}
