#include "ui/GuiUserInteraction.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/sizer.h>
#include <wx/choicdlg.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include "app/MainApp.h"
#include "ui/AuthCodeEntryDlg.h"
#include "ui/BrowserAddressDlg.h"
#include "ui/BrowserLaunch.h"
#include "ui/FindInside.h"
#include "ui/ProgramMessageBox.h"
#include "ui/Resources.h"

namespace {
// How long the desktop's opener is given to say that it found no browser.
const int kBrowserVerdictMs = 3000;
// The help book's page on choosing a company.
const int kChooserHelpSection = 6;

// The toolkit's list is a few rows high whatever it holds: it is made high
// enough for every entry, up to most of the screen, beyond which it scrolls.
void ShowEveryEntry(wxDialog& dialog, size_t entries)
{
    auto* list = FindInside<wxListBox>(&dialog);
    if (!list)
        return;
    // A row as GTK draws it is the text with padding above and below.
    const int row = list->GetCharHeight() + list->FromDIP(10);
    const int screenHeight = wxDisplay(list).GetClientArea().height;
    const int wanted = static_cast<int>(entries) * row + row / 2 + list->FromDIP(6);
    list->SetMinSize(wxSize(list->GetMinSize().x, std::min(wanted, screenHeight * 2 / 3)));
    dialog.GetSizer()->SetSizeHints(&dialog);
    dialog.Layout();
    dialog.Centre();
}
} // namespace

int GuiUserInteraction::ChooseFromList(const wxString& caption, const wxString& message, const wxArrayString& choices)
{
    wxSingleChoiceDialog dialog(nullptr, message, caption, choices);
    dialog.SetSelection(0);
    dialog.SetIcon(ProgramIcon());
    ShowEveryEntry(dialog, choices.size());
    // F1 opens the help page of the chooser, as it does in the other prompts.
    dialog.Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_F1 || !wxTheApp || !wxGetApp().helpController) {
            event.Skip();
            return;
        }
        wxGetApp().helpController->DisplaySection(kChooserHelpSection);
    });
    if (dialog.ShowModal() != wxID_OK)
        return -1;
    return dialog.GetSelection();
}

bool GuiUserInteraction::ConfirmOkCancel(const wxString& caption, const wxString& text)
{
    ProgramMessageBox box(nullptr, text, caption, wxOK | wxCANCEL | wxICON_WARNING);
    return box.ShowModal() == wxID_OK;
}

bool GuiUserInteraction::AskYesNo(const wxString& caption, const wxString& text)
{
    ProgramMessageBox box(nullptr, text, caption, wxYES_NO);
    return box.ShowModal() == wxID_YES;
}

void GuiUserInteraction::OpenBrowser(const wxString& url)
{
    lastAddress = url;
    launchedAt = wxGetLocalTimeMillis();
    browserStarted = LaunchBrowser(url, kBrowserVerdictMs);
    if (browserStarted)
        return;
    // Without a browser the user would be left at the code dialog with
    // nowhere to find the codes: the address goes to them instead.
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    BrowserAddressDlg box(parent, "No Web Browser Started",
                          "No web browser could be started on this computer.\n"
                          "Please open this address in a web browser, log into QuickBooks Online\n"
                          "and Authorise the program to access your account:",
                          url);
    box.ShowModal();
}

void GuiUserInteraction::WaitForBrowser(int milliseconds)
{
    // Only a browser that started needs time; watching its start took some.
    if (!browserStarted)
        return;
    const wxLongLong left = milliseconds - (wxGetLocalTimeMillis() - launchedAt);
    if (left > 0)
        wxMilliSleep(static_cast<unsigned long>(left.GetValue()));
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
    // The address can be had again here, once the box that showed it is closed.
    wxWindow* cancel = wait.FindWindow(wxID_CANCEL);
    if (cancel && cancel->GetContainingSizer() && !lastAddress.empty()) {
        auto* copy = new wxButton(&wait, wxID_COPY, "&Copy Address");
        copy->SetToolTip("Copy the address of the authorisation page, to paste it into a web browser.");
        cancel->GetContainingSizer()->Insert(0, copy, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, wait.FromDIP(10));
        const wxString address = lastAddress;
        copy->Bind(wxEVT_BUTTON, [address, copy](wxCommandEvent&) {
            if (!wxTheClipboard->Open())
                return;
            wxTheClipboard->SetData(new wxTextDataObject(address));
            wxTheClipboard->Close();
            copy->SetLabel("&Copied");
        });
        wait.GetSizer()->SetSizeHints(&wait);
        wait.Layout();
    }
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
