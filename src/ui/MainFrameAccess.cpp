#include "ui/MainFrame.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "Common/CheckUpdatesCurl.h"
#include "Common/gwxFileCommon.h"
#include "QBCommon/Endpoints.h"
#include "app/MainApp.h"
#include "ui/BrowserAddressDlg.h"
#include "ui/BrowserLaunch.h"
#include "ui/BusyCursor.h"
#include "ui/ProgramMessageBox.h"
#include "ui/Resources.h"
#include "ui/GuiUserInteraction.h"
#include "ui/StoredCompanyChoice.h"

void MainFrame::OnDeauthorise(wxCommandEvent&)
{
    ClearStatus();
    TransferDataFromWindow();
    if (connected && !realmID.empty() && !companyName.empty()) {
        // Undone only by a new consent in the browser: asked first.
        ProgramMessageBox ask(this,
                              wxString::Format("Cancel %s's access to %s? Backups of it will need a new "
                                               "authorisation.",
                                               applicationName, companyName),
                              "De-authorise QuickBooks Access", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
        ask.SetYesNoLabels("&De-authorise", "&Keep Access");
        if (ask.ShowModal() != wxID_YES) {
            Refresh();
            return;
        }
        const wxString company = companyName;
        wxLogStatus(this, "De-Authorising Access To %s", companyName);
        BeginAppBusyCursor();
        if (client.DeAuthorise()) {
            connected = false;
            WipeString(realmID);
            companyName.clear();
            TransferDataToWindow();
            FocusButton(MainFrameIds::Get().connect);
            wxLogStatus(this, "Done.");
            wxLogMessage("%s's access to %s is cancelled. To back it up again, connect and authorise %s anew.",
                         applicationName, company, applicationName);
        } else {
            wxLogError("De-Authorise Failed. %s's access to %s stays as it was; please try again later.",
                       applicationName, companyName);
        }
        EndAppBusyCursor();
    }
    Refresh();
}

void MainFrame::OnReauthorise(wxCommandEvent&)
{
    ClearStatus();
    TransferDataFromWindow();
    if (connected && !realmID.empty() && !companyName.empty()) {
        wxLogStatus(this, "Extending Access for %s", companyName);
        BeginAppBusyCursor();
        if (client.ReAuthorise()) {
            TransferDataToWindow();
            wxLogStatus(this, "Done.");
            if (client.GetProtocol() == AuthProtocol::OAuth2)
                wxLogMessage("Access to %s is renewed until %s.", companyName, client.GetAccessEnds().FormatISODate());
        } else {
            wxLogError("Re-Authorise Failed.");
        }
        EndAppBusyCursor();
    }
    Refresh();
}

void MainFrame::OnCheckUpdate(wxCommandEvent&)
{
    const MainApp& app = wxGetApp();
    wxString listed;
    if (!CheckUpdates::GetVersion(app.appName, listed)) {
        wxLogMessage("No updates found.");
        return;
    }
    switch (CheckUpdates::Compare(app.version, listed)) {
    case CheckUpdates::Verdict::UpToDate:
        wxLogMessage("%s is up to date.", app.appName);
        break;
    case CheckUpdates::Verdict::NoUpdates:
        wxLogMessage("No updates found.");
        break;
    case CheckUpdates::Verdict::NewerAvailable: {
        ProgramMessageBox offer(nullptr,
                                wxString::Format("A newer version of %s (%s) is available.\n\nDo you want to go online "
                                                 "to download it?\n",
                                                 app.appName, listed),
                                "Update Available", wxYES_NO);
        offer.SetIcon(ProgramIcon());
        if (offer.ShowModal() == wxID_YES) {
            // The product page follows the development override like every
            // other address of the program.
            const wxString page = wxString::FromUTF8(Endpoints::ProductPageURL());
            BeginAppBusyCursor();
            const bool started = LaunchBrowser(page, 3000);
            EndAppBusyCursor();
            if (!started) {
                BrowserAddressDlg box(this, "No Web Browser Started",
                                      "No web browser could be started on this computer.\n"
                                      "Please open this address in a web browser to download the new version:",
                                      page);
                box.ShowModal();
            }
        }
        break;
    }
    }
}

bool MainFrame::ConnectStoredCompany(QBOnline& other, StoredCompanyChoice& choice)
{
    const wxString& name = choice.Name();
    other.SetUserInteraction(&choice);
    other.SetEndpoints(client.GetEndpoints());
    lockFile.SetUserInteraction(&choice);
    BeginAppBusyCursor();
    const bool done = lockFile.IsLoaded() && other.Connect(&lockFile, consumerKey, consumerSecret);
    EndAppBusyCursor();
    lockFile.SetUserInteraction(interaction.get());
    if (!done && choice.AuthorisationWanted())
        wxLogError("The authorisation of \"%s\" is no longer accepted: connect to it in the main window to "
                   "authorise it again, then restore.",
                   name);
    else if (!done)
        wxLogError("Could not connect to \"%s\".", name);
    return done;
}
