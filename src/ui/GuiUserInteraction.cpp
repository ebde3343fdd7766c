#include "ui/GuiUserInteraction.h"

#include <wx/app.h>
#include <wx/choicdlg.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include "ui/AuthCodeEntryDlg.h"
#include "ui/Resources.h"

int GuiUserInteraction::ChooseFromList(const wxString& caption, const wxString& message, const wxArrayString& choices)
{
    wxSingleChoiceDialog dialog(nullptr, message, caption, choices);
    dialog.SetSelection(0);
    dialog.SetIcon(ProgramIcon());
    if (dialog.ShowModal() != wxID_OK)
        return -1;
    return dialog.GetSelection();
}

bool GuiUserInteraction::ConfirmOkCancel(const wxString& caption, const wxString& text)
{
    wxMessageDialog box(nullptr, text, caption, wxOK | wxCANCEL | wxICON_WARNING);
    return box.ShowModal() == wxID_OK;
}

bool GuiUserInteraction::AskYesNo(const wxString& caption, const wxString& text)
{
    wxMessageDialog box(nullptr, text, caption, wxYES_NO);
    return box.ShowModal() == wxID_YES;
}

void GuiUserInteraction::OpenBrowser(const wxString& url)
{
    wxLaunchDefaultBrowser(url);
}

void GuiUserInteraction::WaitForBrowser(int milliseconds)
{
    wxMilliSleep(milliseconds);
}

bool GuiUserInteraction::EnterAuthorisationCodes(const wxString& title, wxString& companyId,
                                                 wxString& authorisationCode)
{
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (!parent)
        parent = helpTarget;
    AuthCodeEntryDlg dialog(parent, title);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    companyId = dialog.companyId;
    authorisationCode = dialog.authorisationCode;
    // The dialog trims on OK; trimming again keeps the promise when its OK
    // handler was bypassed.
    AuthCodeEntryDlg::TrimCode(companyId);
    AuthCodeEntryDlg::TrimCode(authorisationCode);
    return true;
}

bool GuiUserInteraction::WaitForRedirect(const wxString& caption, const wxString& text, int seconds,
                                         const std::function<bool(int milliseconds)>& poll)
{
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxProgressDialog wait(caption, text, 100, parent, wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME);
    wait.SetIcon(ProgramIcon());
    // Short polls between pulses: Pulse() lets the toolkit handle events, so
    // the window never freezes and Cancel answers at once.
    for (int waited = 0; waited < seconds * 1000; waited += 100) {
        if (!wait.Pulse())
            return false;
        if (poll(100))
            return true;
    }
    return false;
}
