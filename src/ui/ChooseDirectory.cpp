#include "ui/ChooseDirectory.h"

#include <wx/dirdlg.h>

int ChooseDirectory(wxWindow* parent, wxString& path, const wxString& message)
{
    wxDirDialog dialog(parent, message, path, wxDD_DEFAULT_STYLE);
    const int result = dialog.ShowModal();
    if (result == wxID_OK)
        path = dialog.GetPath();
    return result;
}
