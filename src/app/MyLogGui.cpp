#include "app/MyLogGui.h"

#include <wx/clipbrd.h>
#include <wx/display.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "Common/DisplayText.h"
#include "Common/SecretMask.h"
#include "ui/ErrorAdvice.h"
#include "ui/MessageFit.h"
#include "ui/ProgramMessageBox.h"
#include "ui/Resources.h"
#include "ui/WindowPlacement.h"

void MyLogGui::DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info)
{
    // Masked on the way in, so that no box, status bar or copy holds a token
    // or a server's control characters.
    // Errors and warnings carry the next step for the person who meets them.
    const wxString shown = DisplayText(MaskSecrets(message));
    wxLogGui::DoLogRecord(level, level <= wxLOG_Warning ? WithAdvice(shown) : shown, info);
}

void MyLogGui::DoShowSingleLogMessage(const wxString& message, const wxString& title, int style)
{
    const wxString shown = FitForBox(message, MessageLineChars());
    if (style & wxICON_ERROR) {
        // OK carries "Copy" and Cancel carries "OK", so that Enter and Escape
        // both just close the box and only an explicit click copies.
        ProgramMessageBox dialog(nullptr, shown, title, style | wxOK | wxCANCEL | wxCANCEL_DEFAULT);
        dialog.SetIcon(ProgramIcon());
        dialog.SetOKCancelLabels(wxID_COPY, wxID_OK);
        // The copy holds the whole text, unbroken.
        if (dialog.ShowModal() == wxID_OK && wxTheClipboard->Open()) {
            wxTheClipboard->SetData(new wxTextDataObject(message));
            wxTheClipboard->Close();
        }
        return;
    }
    ProgramMessageBox dialog(nullptr, shown, title, style | wxOK);
    dialog.SetIcon(ProgramIcon());
    dialog.ShowModal();
}

namespace {

// The toolkit's dialog of several entries has no parent and centres itself on
// the screen; like every other box it belongs over the window it is about
// (the one the toolkit makes it modal for).
class CentreLogDialog : public wxModalDialogHook {
public:
    CentreLogDialog() { Register(); }
    ~CentreLogDialog() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        const wxWindow* over = dialog->GetParent() ? nullptr : dialog->GetParentForModalDialog();
        if (!over)
            return wxID_NONE;
        // Within the screen, even over a window near its edge.
        dialog->Move(CentredWithin(dialog->GetSize(), over->GetScreenRect(), wxDisplay(over).GetClientArea()));
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

} // namespace

void MyLogGui::Flush()
{
    // Several entries share the toolkit's log dialog, which sizes itself to the
    // longest line; a single entry keeps its whole text for the Copy button.
    if (m_aMessages.size() > 1) {
        const size_t lineChars = MessageLineChars();
        for (wxString& message : m_aMessages)
            message = FitLongRuns(message, lineChars);
        CentreLogDialog centred;
        wxLogGui::Flush();
        return;
    }
    wxLogGui::Flush();
}
