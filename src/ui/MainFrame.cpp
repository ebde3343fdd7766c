// The main window: construction, layout, menus, the output folder and
// options, connecting, help and the enabling of controls.
#include "ui/MainFrame.h"

#include <algorithm>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notifmsg.h>
#include <wx/numdlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>
#include <wx/windowid.h>

#include "BuildSettings.h"
#include "Common/AppPaths.h"
#include "Common/gwxFileCommon.h"
#include "QBCommon/Endpoints.h"
#include "app/MainApp.h"
#include "app/Platform.h"
#include "ui/AboutDialog.h"
#include "ui/BackupsFrame.h"
#include "ui/ChooseDirectory.h"
#include "ui/GuiUserInteraction.h"
#include "ui/OpenFolder.h"
#include "ui/ProgramMessageBox.h"
#include "ui/Resources.h"
#include "ui/ShortenedField.h"

namespace {

// Authorisations of this age (whole days) may be extended; at 180 they end.
const int kExtendFromDays = 152;
const int kExtendToDays = 179;
const int kMinButtonWidth = 85;
const int kMinFrameWidth = 500;

// Extend's help string for an OAuth 2.0 access, whose 100 days count from each use.
const char* const kExtendHelpOAuth2 = "Renew Quillvault Authorisation to access this Company for another 100 days.";

const char* const kLastPathKey = "INIT/LAST_PATH";
const char* const kAttachmentsKey = "INIT/ATTACHMENTS";
const char* const kReportsKey = "INIT/REPORTS";
const char* const kReadOnlyKey = "INIT/READ_ONLY";
const char* const kCoreEntitiesKey = "INIT/CORE_ENTITIES";
const char* const kIncrementalKey = "INIT/INCREMENTAL";
// Read only: the command line reads it too.
const char* const kMaxChainKey = "INIT/MAX_CHAIN";
// As the command line's --max-chain allows.
const int kDefaultMaxChain = 30;
const int kLongestMaxChain = 1000;

void MakeBold(wxButton* button)
{
    button->SetFont(button->GetFont().Bold());
}

// How wide the status bar's text must be to show every menu entry's help
// string (and Extend's other one) whole.
int WidestMenuHelp(wxMenuBar* bar, wxWindow* statusBar)
{
    int widest = statusBar->GetTextExtent(kExtendHelpOAuth2).x;
    for (size_t m = 0; m < bar->GetMenuCount(); ++m)
        for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems())
            widest = std::max(widest, statusBar->GetTextExtent(item->GetHelp()).x);
    return widest;
}

wxString DecodeSetting(const char* base64url)
{
    std::string plain = DecodeConsumerSetting(base64url);
    wxString text = wxString::FromUTF8(plain);
    WipeString(plain);
    return text;
}

} // namespace

const MainFrameIds& MainFrameIds::Get()
{
    static const MainFrameIds ids = [] {
        MainFrameIds i;
        i.deauthorise = wxWindow::NewControlId();
        i.extend = wxWindow::NewControlId();
        i.connect = wxWindow::NewControlId();
        i.disconnect = wxWindow::NewControlId();
        i.radioXML = wxWindow::NewControlId();
        i.radioJSON = wxWindow::NewControlId();
        i.radioCSV = wxWindow::NewControlId();
        i.changeFolder = wxWindow::NewControlId();
        i.structuredXML = wxWindow::NewControlId();
        i.rawXML = wxWindow::NewControlId();
        i.structuredJSON = wxWindow::NewControlId();
        i.rawJSON = wxWindow::NewControlId();
        i.licence = wxWindow::NewControlId();
        i.checkUpdate = wxWindow::NewControlId();
        // The system menu keeps the low four bits of its command ids for
        // itself. A block of 17 fresh ids holds the rounded one, so nothing
        // else can be given it.
        const int fresh = wxWindow::NewControlId(17);
        i.systemAbout = (fresh + 16) & ~15;
        i.progressTimer = wxWindow::NewControlId();
        i.workerEvent = wxWindow::NewControlId();
        i.showMessage = wxWindow::NewControlId();
        i.authCodeHelp = wxWindow::NewControlId();
        i.aboutTimer = wxWindow::NewControlId();
        i.openFolder = wxWindow::NewControlId();
        i.attachments = wxWindow::NewControlId();
        i.reports = wxWindow::NewControlId();
        i.readOnly = wxWindow::NewControlId();
        i.backups = wxWindow::NewControlId();
        i.coreEntities = wxWindow::NewControlId();
        i.incremental = wxWindow::NewControlId();
        i.maxChain = wxWindow::NewControlId();

        // Ids given to windows go back to the toolkit when the window is
        // destroyed; holding a reference keeps them ours for the whole run.
        auto* held = new std::vector<wxWindowIDRef>;
        for (int id :
             {i.connect, i.disconnect, i.radioXML, i.radioJSON, i.radioCSV, i.changeFolder, i.openFolder, i.backups})
            held->emplace_back(id);
        return i;
    }();
    return ids;
}

MainFrame::MainFrame() : progressTimer(this, MainFrameIds::Get().progressTimer)
{
    consumerKey = DecodeSetting(QV_CONSUMER_KEY_B64);
    consumerSecret = DecodeSetting(QV_CONSUMER_SECRET_B64);
    interaction = std::make_unique<GuiUserInteraction>(this);
    lockFile.SetUserInteraction(interaction.get());
    client.SetUserInteraction(interaction.get());

    MainApp& app = wxGetApp();
    applicationName = app.appName;

    outputFolder = DefaultOutputFolder();
    config = NewSettingsStore(app.appName, app.vendorName);
    config->Read(kAttachmentsKey, &saveAttachments, true);
    config->Read(kReportsKey, &saveReports, true);
    config->Read(kReadOnlyKey, &readOnlyBackups, false);
    config->Read(kCoreEntitiesKey, &coreEntitiesOnly, false);
    config->Read(kIncrementalKey, &incrementalBackups, false);
    config->Read(kMaxChainKey, &maxChain, kDefaultMaxChain);
    if (maxChain < 0 || maxChain > kLongestMaxChain)
        maxChain = kDefaultMaxChain;

    const long style = wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN;
    if (!Create(nullptr, wxID_ANY, applicationName, wxDefaultPosition, wxDefaultSize, style, "frame"))
        return;
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    CreateStatusBar(1, wxSTB_DEFAULT_STYLE, wxID_ANY, "statusBar");
    CreateMenus();
    CreateControls();

    AppendToSystemMenu(this, MainFrameIds::Get().systemAbout, "&About " + applicationName + "...");

    SetIcons(ProgramIcons());
    SetTitle(applicationName);
    BindEvents();
}

MainFrame::~MainFrame()
{
    progressTimer.Stop();
    // The help window is ours too: left open it would keep the program running.
    if (wxTheApp) {
        MainApp& app = wxGetApp();
        if (app.helpController)
            app.helpController->Quit();
        if (app.mainFrame == this)
            app.mainFrame = nullptr;
    }
    delete config;
    config = nullptr;
    WipeString(consumerKey);
    WipeString(consumerSecret);
    WipeString(realmID);
}

void MainFrame::CreateMenus()
{
    const MainFrameIds& ids = MainFrameIds::Get();

    auto* options = new wxMenu;
    options->Append(ids.changeFolder, "&Change Output Folder",
                    "Select the folder where downloaded files will be saved.");
    options->Append(ids.backups, "&Backups in the Output Folder...",
                    "List, check and compare the backups in the output folder.");
    options->AppendSeparator();
    options->AppendRadioItem(ids.structuredXML, "&Structured XML Files",
                             "Save structured XML files with added tabs and line-breaks.");
    options->AppendRadioItem(ids.rawXML, "&Raw QuickBooks XML",
                             "Save raw XML as it comes from QuickBooks, without added tabs or line-breaks.");
    options->AppendSeparator();
    options->AppendRadioItem(ids.structuredJSON, "Structured &JSON Files",
                             "Save structured JSON files with added tabs and line-breaks.");
    options->AppendRadioItem(ids.rawJSON, "Ra&w QuickBooks JSON",
                             "Save raw JSON as it comes from QuickBooks, without added tabs or line-breaks.");
    options->AppendSeparator();
    options
        ->AppendCheckItem(ids.attachments, "Back Up &Attachment Files",
                          "Save the files attached to the company's records into a folder of each backup.")
        ->Check(saveAttachments);
    options
        ->AppendCheckItem(ids.reports, "Back Up Re&ports",
                          "Save the company's reports as of the day of each backup: trial balance, balance sheet, "
                          "profit and loss, general ledger, aged receivables and payables.")
        ->Check(saveReports);
    options
        ->AppendCheckItem(ids.readOnly, "Make Finished Backups Read-&Only",
                          "Take the write permission from each finished backup's files, so that nothing changes them.")
        ->Check(readOnlyBackups);
    options
        ->AppendCheckItem(ids.coreEntities, "Only the &Original 32 Record Types",
                          "Back up only the 32 record types of earlier versions, without the newer ones.")
        ->Check(coreEntitiesOnly);
    options
        ->AppendCheckItem(ids.incremental, "Back Up Only Changes Since the &Last Backup",
                          "Fetch only the records changed, created or deleted since the newest complete backup in the "
                          "output folder; a full backup is made when none can be built on.")
        ->Check(incrementalBackups);
    options->Append(ids.maxChain, "Longest C&hain of Incremental Backups...",
                    "Set how many incremental backups may build on one full backup; the backup after them is a "
                    "full one.");
    options->AppendSeparator();
    options->Append(ids.deauthorise, "&De-authorise QuickBooks Access",
                    "Cancel Quillvault Authorisation to access this Company.");
    options->Append(ids.extend, "&Extend QuickBooks Access",
                    "Extend Quillvault Authorisation to access this Company for another 180 days.");

    auto* help = new wxMenu;
    help->Append(wxID_HELP, "&View Help\tCtrl+F1", "Open help file");
    help->AppendSeparator();
    help->Append(ids.licence, "&Licence", "View software licence information");
    help->Append(ids.checkUpdate, "&Check for Updates...", "Check online for program updates");
    help->AppendSeparator();
    help->Append(wxID_ABOUT, "&About " + applicationName + "...");

    auto* menuBar = new wxMenuBar;
    menuBar->Append(options, "&Options");
    menuBar->Append(help, "&Help");
    SetMenuBar(menuBar);
}

void MainFrame::CreateControls()
{
    const MainFrameIds& ids = MainFrameIds::Get();

    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    frameSizer->Add(panel, 1, wxEXPAND, 0);

    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    auto* column = new wxBoxSizer(wxVERTICAL);
    panelSizer->Add(column, 1, wxEXPAND | wxALL, 10);

    // CONNECT and DISCONNECT.
    auto* connectRow = new wxBoxSizer(wxHORIZONTAL);
    column->Add(connectRow, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 20);
    auto* connect = new wxButton(panel, ids.connect, "CONNECT TO\n&QUICKBOOKS");
    connect->SetDefault();
    connectRow->Add(connect, 1, wxRIGHT, 20);
    auto* disconnect = new wxButton(panel, ids.disconnect, "&DISCONNECT");
    connectRow->Add(disconnect, 1, wxEXPAND | wxLEFT, 20);

    // The connected company.
    auto* companyBox = new wxStaticBoxSizer(wxHORIZONTAL, panel, "Connected Company:");
    column->Add(companyBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    wxWindow* companyParent = companyBox->GetStaticBox();
    auto* companyGrid = new wxFlexGridSizer(2, 0, 0);
    companyGrid->AddGrowableCol(1);
    companyBox->Add(companyGrid, 1, wxEXPAND | wxALL, 10);
    const auto addField = [&](const wxString& label, const wxString& name) {
        companyGrid->Add(new wxStaticText(companyParent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        auto* text = new ShortenedField(companyParent, name, ShortenedField::Cut::End, true);
        companyGrid->Add(text, 0, wxEXPAND | wxALL, 5);
        return text;
    };
    nameField = addField("Company Name :", "companyName");
    idField = addField("QuickBooks ID :", "companyId");

    // The output form and BACKUP NOW.
    auto* optionsBox = new wxStaticBoxSizer(wxVERTICAL, panel, "Backup Options:");
    column->Add(optionsBox, 0, wxEXPAND | wxALL, 10);
    wxWindow* optionsParent = optionsBox->GetStaticBox();
    auto* optionsGrid = new wxFlexGridSizer(2, 0, 0);
    optionsGrid->AddGrowableCol(1);
    optionsBox->Add(optionsGrid, 1, wxEXPAND | wxALL, 10);
    auto* radios = new wxBoxSizer(wxVERTICAL);
    optionsGrid->Add(radios, 0, 0, 0);
    radios->Add(new wxRadioButton(optionsParent, ids.radioXML, "QuickBooks X&ML Files   ", wxDefaultPosition,
                                  wxDefaultSize, wxRB_GROUP, wxGenericValidator(&saveXML)),
                0, wxALL, 5);
    radios->Add(new wxRadioButton(optionsParent, ids.radioJSON, "QuickBooks &JSON Files", wxDefaultPosition,
                                  wxDefaultSize, 0, wxGenericValidator(&saveJSON)),
                0, wxALL, 5);
    radios->Add(new wxRadioButton(optionsParent, ids.radioCSV, "&Spreadsheet CSV Files", wxDefaultPosition,
                                  wxDefaultSize, 0, wxGenericValidator(&saveCSV)),
                0, wxALL, 5);
    auto* backup = new wxButton(optionsParent, wxID_OK, "BACKUP &NOW");
    optionsGrid->Add(backup, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);

    // Where the next backup goes, and the way there. The path has the box's
    // width to itself; the buttons sit under it.
    auto* folderRow = new wxBoxSizer(wxHORIZONTAL);
    optionsBox->Add(folderRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    folderRow->Add(new wxStaticText(optionsParent, wxID_ANY, "Output Folder :"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    folderField = new ShortenedField(optionsParent, "outputFolder", ShortenedField::Cut::Middle, false);
    folderRow->Add(folderField, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* folderButtons = new wxBoxSizer(wxHORIZONTAL);
    optionsBox->Add(folderButtons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    auto* change = new wxButton(optionsParent, ids.changeFolder, "&Change...");
    change->SetToolTip("Select the folder where downloaded files will be saved.");
    folderButtons->Add(change, 0, wxALL, 5);
    auto* open = new wxButton(optionsParent, ids.openFolder, "O&pen");
    open->SetToolTip("Show the output folder in the file manager.");
    folderButtons->Add(open, 0, wxALL, 5);
    auto* backups = new wxButton(optionsParent, ids.backups, "&Backups...");
    backups->SetToolTip("List, check and compare the backups in the output folder.");
    folderButtons->Add(backups, 0, wxALL, 5);
    ShowOutputFolder();

    // EXIT.
    auto* buttons = new wxStdDialogButtonSizer;
    auto* exit = new wxButton(panel, wxID_CANCEL, "E&XIT");
    buttons->AddButton(exit);
    buttons->Realize();
    column->Add(buttons, 0, wxEXPAND | wxALL, 5);

    for (wxButton* button : {connect, disconnect, backup, exit})
        MakeBold(button);
    // At least 85 wide, and wide enough for the bold label.
    for (wxButton* button : {connect, disconnect, backup})
        button->SetMinSize(wxSize(std::max(kMinButtonWidth, button->GetBestSize().x), -1));

    panel->SetSizer(panelSizer);
    SetSizer(frameSizer);
    // The sizer's hints account for the menu and status bars.
    frameSizer->SetMinSize(wxSize(kMinFrameWidth, -1));
    frameSizer->SetSizeHints(this);
    // A menu entry's help string shows in the status bar, which cuts it
    // short with "..."; at GTK's font sizes some need more than the smallest
    // width, so the window starts wide enough for them, within the screen.
    wxStatusBar* statusBar = GetStatusBar();
    const int helpWidth = WidestMenuHelp(GetMenuBar(), statusBar) + 2 * statusBar->GetBorderX() + FromDIP(12);
    const int display = wxDisplay::GetFromWindow(this);
    const int screenWidth =
        wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea().width;
    const int startWidth = std::min(helpWidth, screenWidth * 9 / 10);
    if (startWidth > GetSize().x)
        SetSize(wxSize(startWidth, GetSize().y));
    Centre(wxBOTH);
}

void MainFrame::BindSetting(int id, bool& setting, const char* key)
{
    Bind(
        wxEVT_MENU,
        [this, &setting, key](wxCommandEvent& event) {
            ClearStatus();
            setting = event.IsChecked();
            config->Write(key, setting);
            config->Flush();
        },
        id);
}

void MainFrame::BindEvents()
{
    const MainFrameIds& ids = MainFrameIds::Get();

    Bind(wxEVT_MENU, &MainFrame::OnFolder, this, ids.changeFolder);
    Bind(wxEVT_BUTTON, &MainFrame::OnFolder, this, ids.changeFolder);
    Bind(wxEVT_BUTTON, &MainFrame::OnOpenFolder, this, ids.openFolder);
    Bind(wxEVT_MENU, &MainFrame::OnStructuredXML, this, ids.structuredXML);
    Bind(wxEVT_MENU, &MainFrame::OnRawXML, this, ids.rawXML);
    Bind(wxEVT_MENU, &MainFrame::OnStructuredJSON, this, ids.structuredJSON);
    Bind(wxEVT_MENU, &MainFrame::OnRawJSON, this, ids.rawJSON);
    BindSetting(ids.attachments, saveAttachments, kAttachmentsKey);
    BindSetting(ids.reports, saveReports, kReportsKey);
    BindSetting(ids.readOnly, readOnlyBackups, kReadOnlyKey);
    Bind(wxEVT_MENU, &MainFrame::OnBackups, this, ids.backups);
    Bind(wxEVT_BUTTON, &MainFrame::OnBackups, this, ids.backups);
    BindSetting(ids.coreEntities, coreEntitiesOnly, kCoreEntitiesKey);
    BindSetting(ids.incremental, incrementalBackups, kIncrementalKey);
    Bind(wxEVT_MENU, &MainFrame::OnMaxChain, this, ids.maxChain);
    Bind(wxEVT_MENU, &MainFrame::OnDeauthorise, this, ids.deauthorise);
    Bind(wxEVT_MENU, &MainFrame::OnReauthorise, this, ids.extend);
    Bind(wxEVT_MENU, &MainFrame::OnAbout, this, wxID_ABOUT);
    // The toolkit gives its About id a stock help string; this entry has none.
    Bind(
        wxEVT_MENU_HIGHLIGHT, [this](wxMenuEvent&) { DoGiveHelp(wxEmptyString, true); }, wxID_ABOUT);
    Bind(wxEVT_MENU, &MainFrame::OnAbout, this, ids.systemAbout);
    Bind(wxEVT_MENU, &MainFrame::OnHelpMain, this, wxID_HELP);
    Bind(wxEVT_MENU, &MainFrame::OnHelpContext, this, wxID_CONTEXT_HELP);
    Bind(wxEVT_MENU, &MainFrame::OnLicence, this, ids.licence);
    Bind(wxEVT_MENU, &MainFrame::OnCheckUpdate, this, ids.checkUpdate);

    Bind(wxEVT_BUTTON, &MainFrame::OnQuit, this, wxID_CANCEL);
    Bind(wxEVT_BUTTON, &MainFrame::OnBackup, this, wxID_OK);
    Bind(wxEVT_BUTTON, &MainFrame::OnConnect, this, ids.connect);
    Bind(wxEVT_BUTTON, &MainFrame::OnDisconnect, this, ids.disconnect);
    // The toolkit's fresh ids count downwards: a run of them is bound from its lowest id.
    Bind(wxEVT_RADIOBUTTON, &MainFrame::OnChange, this, std::min(ids.radioXML, ids.radioCSV),
         std::max(ids.radioXML, ids.radioCSV));

    Bind(wxEVT_UPDATE_UI, &MainFrame::OnUpdateAccessMenu, this, std::min(ids.deauthorise, ids.extend),
         std::max(ids.deauthorise, ids.extend));
    Bind(wxEVT_UPDATE_UI, &MainFrame::OnUpdateConnect, this, std::min(ids.connect, ids.disconnect),
         std::max(ids.connect, ids.disconnect));
    Bind(wxEVT_UPDATE_UI, &MainFrame::OnUpdateBackup, this, wxID_OK);

    Bind(wxEVT_TIMER, &MainFrame::OnProgressTimer, this, ids.progressTimer);
    Bind(wxEVT_THREAD, &MainFrame::OnWorkerEvent, this, ids.workerEvent);
    Bind(wxEVT_MENU, &MainFrame::OnMessage, this, ids.showMessage);
    Bind(wxEVT_IDLE, &MainFrame::OnIdle, this);

    Bind(wxEVT_CHAR_HOOK, &MainFrame::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
    Bind(wxEVT_SHOW, &MainFrame::OnShow, this);
}

void MainFrame::ClearStatus()
{
    wxLogStatus(this, wxEmptyString);
}

void MainFrame::ShowOutputFolder()
{
    if (folderField)
        folderField->SetFullText(outputFolder);
}

bool MainFrame::TransferDataToWindow()
{
    // The company's fields are filled here, not by validators: what they show
    // may be shortened, and must never be read back as the name.
    if (nameField)
        nameField->SetFullText(companyName);
    if (idField)
        idField->SetFullText(realmID);
    return wxFrame::TransferDataToWindow();
}

void MainFrame::OnShow(wxShowEvent& event)
{
    if (!event.IsShown()) {
        event.Skip();
        return;
    }
    TransferDataToWindow();

    if (!savedFolder.empty()) {
        if (wxFileName::DirExists(savedFolder)) {
            outputFolder = savedFolder;
        } else {
            const wxString missing = savedFolder;
            SaveLastPath();
            // Told once the window stands where it opens, so that the notice
            // comes over it, not in a corner of the screen.
            CallAfter([this, missing] { TellFolderMissing(missing); });
        }
    }
    if (savedFolder.empty())
        savedFolder = outputFolder;
    ShowOutputFolder();

    Raise();
    Refresh();
    event.Skip();
}

void MainFrame::TellFolderMissing(const wxString& missing)
{
    const wxString title = wxString::Format("Last %s folder not found.", applicationName);
    const wxString text = "Using default output folder.";
    const wxString detail = "Not found:\n" + missing + "\n\nBackups now go to:\n" + outputFolder;
    wxNotificationMessage notice(title, text + "\n" + detail, this, wxICON_INFORMATION);
    // Without a notification service the toolkit cannot show it. A box's
    // caption gets cut short by the title bar, so its body carries the whole
    // notice.
    if (!notice.Show(wxNotificationMessage::Timeout_Auto)) {
        ProgramMessageBox box(this, title + "\n" + text + "\n\n" + detail, applicationName, wxOK | wxICON_INFORMATION);
        box.SetIcon(ProgramIcon());
        box.ShowModal();
    }
}

void MainFrame::OnFolder(wxCommandEvent&)
{
    ClearStatus();
    if (ChooseDirectory(this, outputFolder, "Select Quillvault Output Folder") == wxID_OK) {
        wxLogStatus(this, "Set Output Folder: %s", outputFolder);
        savedFolder = outputFolder;
        SaveLastPath();
        ShowOutputFolder();
    }
}

void MainFrame::OnOpenFolder(wxCommandEvent&)
{
    ClearStatus();
    OpenInFileManager(outputFolder, this);
}

void MainFrame::SaveLastPath()
{
    config->Write(kLastPathKey, outputFolder);
    config->Flush();
}

void MainFrame::OnStructuredXML(wxCommandEvent&)
{
    ClearStatus();
    structuredXML = true;
}

void MainFrame::OnRawXML(wxCommandEvent&)
{
    ClearStatus();
    structuredXML = false;
}

void MainFrame::OnStructuredJSON(wxCommandEvent&)
{
    ClearStatus();
    structuredJSON = true;
}

void MainFrame::OnRawJSON(wxCommandEvent&)
{
    ClearStatus();
    structuredJSON = false;
}

void MainFrame::OnBackups(wxCommandEvent&)
{
    ClearStatus();
    // One Backups window; asked again, it comes to the front with a fresh list.
    if (auto* open = wxDynamicCast(FindWindowByName("backups", this), BackupsFrame)) {
        open->Raise();
        return;
    }
    (new BackupsFrame(this, outputFolder))->Show();
}

void MainFrame::OnMaxChain(wxCommandEvent&)
{
    ClearStatus();
    wxNumberEntryDialog dialog(this,
                               "An incremental backup builds on the backup before it, down to a full backup.\n"
                               "After this many incremental backups on one full backup, the next backup is a\n"
                               "full one again (0: every backup is full).",
                               "Incremental backups:", "Longest Chain of Incremental Backups", maxChain, 0,
                               kLongestMaxChain);
    if (dialog.ShowModal() != wxID_OK || dialog.GetValue() < 0)
        return;
    maxChain = static_cast<int>(dialog.GetValue());
    config->Write(kMaxChainKey, maxChain);
    config->Flush();
}

void MainFrame::OnChange(wxCommandEvent& event)
{
    ClearStatus();
    event.Skip();
    TransferDataFromWindow();
}

void MainFrame::OnConnect(wxCommandEvent&)
{
    ClearStatus();
    extendAllowed = false;
    wxCursor& busy = wxGetApp().busyCursor;
    wxBeginBusyCursor(&busy);

    if (PasswordCheck() && lockFile.IsLoaded()) {
        connected = client.Connect(&lockFile, consumerKey, consumerSecret);
        realmID = client.GetRealmID();
        companyName = client.GetCompanyName();
        TransferDataToWindow();

        const int age = client.GetAuthorisationAge();
        // An OAuth 2.0 access renews itself whenever it is used (and by Extend
        // at any time); only OAuth 1.0a authorisations age towards an end.
        if (connected && client.GetProtocol() == AuthProtocol::OAuth1 && age >= kExtendFromDays &&
            age <= kExtendToDays) {
            extendAllowed = true;
            wxEndBusyCursor();
            ProgramMessageBox offer(this,
                                    wxString::Format("Warning: %s authorisation to access the accounts of this company "
                                                     "will soon expire.\nDo you want to automatically renew for "
                                                     "another 180 days?\n",
                                                     applicationName),
                                    "Option to Extend Authorisation", wxYES_NO | wxICON_WARNING);
            offer.SetIcon(ProgramIcon());
            offer.SetYesNoLabels("YES NOW", "LATER");
            const int answer = offer.ShowModal();
            wxBeginBusyCursor(&busy);

            if (answer == wxID_YES && !client.ReAuthorise()) {
                wxLogError("Time extension failed.");
                connected = client.IsConnected();
                if (!connected) {
                    extendAllowed = false;
                    WipeString(realmID);
                    companyName.clear();
                    TransferDataToWindow();
                }
            }
        }
    }
    wxEndBusyCursor();
    // CONNECT is disabled now and would take the keyboard focus with it: the
    // next step is the backup.
    if (connected)
        FocusButton(wxID_OK);
}

void MainFrame::OnDisconnect(wxCommandEvent&)
{
    ClearStatus();
    connected = false;
    extendAllowed = false;
    WipeString(realmID);
    companyName.clear();
    TransferDataToWindow();
    client.Disconnect();
    FocusButton(MainFrameIds::Get().connect);
}

void MainFrame::UpdateDefaultButton()
{
    if (auto* next = wxDynamicCast(FindWindow(connected ? wxID_OK : MainFrameIds::Get().connect), wxButton))
        next->SetDefault();
}

void MainFrame::FocusButton(int id)
{
    UpdateDefaultButton();
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
    if (wxWindow* button = FindWindow(id); button && button->IsEnabled())
        button->SetFocus();
}

void MainFrame::OnQuit(wxCommandEvent&)
{
    Close(false);
}

void MainFrame::OnHelpMain(wxCommandEvent&)
{
    ClearStatus();
    wxGetApp().helpController->DisplayContents();
}

void MainFrame::OnLicence(wxCommandEvent&)
{
    ClearStatus();
    wxGetApp().helpController->DisplaySection(1);
}

void MainFrame::OnCharHook(wxKeyEvent& event)
{
    if (!IsShownOnScreen()) {
        event.Skip();
        return;
    }
    ClearStatus();
    // Ctrl+F1 is answered here as well as by the menu's accelerator: GTK never
    // fires an accelerator for a key that the char hook has seen.
    if (event.GetKeyCode() == WXK_F1 && (event.GetModifiers() == wxMOD_NONE || event.GetModifiers() == wxMOD_CONTROL)) {
        wxCommandEvent help(wxEVT_MENU, event.GetModifiers() == wxMOD_CONTROL ? wxID_HELP : wxID_CONTEXT_HELP);
        wxPostEvent(this, help);
        return;
    }
    event.Skip();
}

void MainFrame::OnHelpContext(wxCommandEvent& event)
{
    ClearStatus();
    unsigned topic = static_cast<unsigned>(helpTopic);
    if (topic <= 5) {
        if (event.GetExtraLong() == MainFrameIds::Get().authCodeHelp)
            topic = 5;
        wxHelpControllerBase* help = wxGetApp().helpController;
        if (topic == 0)
            help->DisplayContents();
        else
            help->DisplaySection(static_cast<int>(topic));
    } else {
        wxLogError("Unknown Help Topic %i.", helpTopic);
    }
}

void MainFrame::OnAbout(wxCommandEvent&)
{
    ClearStatus();
    MainApp& app = wxGetApp();
    AboutDialog about(this, app.appName, app.aboutText, app.noticeText, wxEmptyString);
    about.ShowModal();
}

void MainFrame::OnUpdateConnect(wxUpdateUIEvent& event)
{
    const MainFrameIds& ids = MainFrameIds::Get();
    if (event.GetId() == ids.connect)
        event.Enable(!connected);
    else if (event.GetId() == ids.disconnect)
        event.Enable(connected);
    else
        event.Skip();
}

void MainFrame::OnUpdateAccessMenu(wxUpdateUIEvent& event)
{
    const MainFrameIds& ids = MainFrameIds::Get();
    if (event.GetId() == ids.deauthorise)
        event.Enable(connected);
    else if (event.GetId() == ids.extend) {
        const bool oauth2 = connected && client.GetProtocol() == AuthProtocol::OAuth2;
        event.Enable(connected && (extendAllowed || oauth2));
        // The 180 days are OAuth 1.0a's; an OAuth 2.0 access is renewed for as
        // long as its refresh token then lives.
        if (wxMenuItem* item = GetMenuBar() ? GetMenuBar()->FindItem(ids.extend) : nullptr)
            item->SetHelp(oauth2 ? kExtendHelpOAuth2
                                 : "Extend Quillvault Authorisation to access this Company for another 180 days.");
    } else {
        event.Skip();
    }
}

void MainFrame::OnUpdateBackup(wxUpdateUIEvent& event)
{
    // Not skipped: the toolkit applies the state only to an event that was handled.
    event.Enable(connected && (saveXML || saveCSV || saveJSON));
}
