#include "ui/BackupResultBox.h"

#include <wx/msgdlg.h>

#include "ui/ErrorAdvice.h"
#include "ui/MessageFit.h"
#include "ui/OpenFolder.h"
#include "ui/ProgramMessageBox.h"
#include "ui/Resources.h"

const char* const kRefusedRunText = "Invalid request?";

wxString BackupResultText(const wxString& result, const wxString& folder, RunStatus status, const wxString& manifest)
{
    if (result == kRefusedRunText)
        return WithAdvice(result);
    wxString text = result;
    // What happened comes first, the figures after it.
    if (status == RunStatus::Cancelled)
        text = "The backup was cancelled; the files saved so far are kept.\n" + result;
    else if (status != RunStatus::Complete)
        text += "\nThe backup is incomplete (the errors shown before say why); the files saved so far are kept.";
    if (!manifest.empty())
        text += "\n\nManifest:\n" + manifest;
    return text + "\n\nSaved in:\n" + folder;
}

void ShowBackupResult(wxWindow* parent, const wxString& title, const wxString& result, const wxString& folder,
                      RunStatus status, const wxString& manifest)
{
    const wxString text = MessageForBox(BackupResultText(result, folder, status, manifest), parent);
    if (result == kRefusedRunText) {
        ProgramMessageBox box(parent, text, title, wxOK | wxICON_INFORMATION);
        box.SetIcon(ProgramIcon());
        box.ShowModal();
        return;
    }
    // OK carries "Open Folder" and Cancel carries "OK", so that Enter and
    // Escape both just close the box, as in the program's error box. The
    // stock OK label has the mnemonic O, so Open Folder takes F.
    const bool unfinished = status == RunStatus::Incomplete || status == RunStatus::Failed;
    ProgramMessageBox box(parent, text, title,
                          wxOK | wxCANCEL | wxCANCEL_DEFAULT | (unfinished ? wxICON_WARNING : wxICON_INFORMATION));
    box.SetIcon(ProgramIcon());
    box.SetOKCancelLabels("Open &Folder", wxID_OK);
    if (box.ShowModal() == wxID_OK)
        OpenInFileManager(folder, parent);
}
