#include "ui/BackupsFrame.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "QBCommon/QBOnline.h"
#include "archive/ManifestChain.h"
#include "ui/CompareTask.h"
#include "ui/ComparisonFrame.h"
#include "ui/ErrorAdvice.h"
#include "ui/MainFrame.h"
#include "ui/OpenFolder.h"
#include "ui/ReportsFrame.h"
#include "ui/Resources.h"
#include "ui/RestoreTask.h"
#include "ui/StoredCompanyChoice.h"

namespace {

const int kCompareRefreshMs = 200;
// The commands of a run's context menu.
const int kReportsCommand = wxID_HIGHEST + 10;
const int kVerifyCommand = wxID_HIGHEST + 11;
const int kOpenFolderCommand = wxID_HIGHEST + 12;
const wxColour kDamaged(0xfd, 0xe2, 0xe1);
const wxColour kIncomplete(0xff, 0xf4, 0xd6);

wxString Taken(const RunManifest& m)
{
    const wxDateTime time = ParseManifestTime(m.started);
    if (!time.IsValid())
        return m.started;
    // The run's own clock, as its file names show it.
    return m.started.Left(10) + " " + m.started.Mid(11, 5);
}

wxString ChainText(const RunManifest& m, const std::map<wxString, ChainReport>& chains)
{
    if (m.sequence == 0)
        return "before chains";
    const auto found = chains.find(m.companyID);
    const bool intact = found == chains.end() || found->second.Intact();
    return wxString::Format("no. %d, %s", m.sequence, intact ? "intact" : "broken");
}

} // namespace

BackupsFrame::BackupsFrame(MainFrame* main, const wxString& folder)
    : wxFrame(main, wxID_ANY, "Backups", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT, "backups"),
      main(main), folder(folder), compareTimer(this, wxID_HIGHEST + 6), restoreTimer(this, wxID_HIGHEST + 5)
{
    SetIcon(ProgramIcon());
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    folderLabel = new wxStaticText(panel, wxID_ANY, "Backups in " + wxControl::EscapeMnemonics(folder));
    column->Add(folderLabel, 0, wxALL, 10);

    list = new wxListCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxBORDER_SUNKEN,
                          wxDefaultValidator, "runs");
    // The status names a failed books check's report: it gets the room.
    const std::pair<const char*, int> columns[] = {{"Company", 150}, {"Taken", 125},  {"Formats", 150},
                                                   {"Files", 45},    {"Records", 65}, {"Attachments", 90},
                                                   {"Status", 340},  {"Chain", 110}};
    for (size_t i = 0; i < sizeof columns / sizeof columns[0]; ++i)
        list->InsertColumn(static_cast<long>(i), columns[i].first,
                           i >= 3 && i <= 5 ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT, FromDIP(columns[i].second));
    column->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* progressRow = new wxBoxSizer(wxHORIZONTAL);
    checkLabel = new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE,
                                  "checkLabel");
    checkGauge = new wxGauge(panel, wxID_ANY, 1, wxDefaultPosition, FromDIP(wxSize(160, -1)));
    progressRow->Add(checkLabel, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
    progressRow->Add(checkGauge, 0, wxALIGN_CENTER_VERTICAL);
    column->Add(progressRow, 0, wxEXPAND | wxALL, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    verify =
        new wxButton(panel, wxID_ANY, "&Verify", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "verify");
    openFolder = new wxButton(panel, wxID_ANY, "Open &Folder", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "openFolder");
    compareTwo =
        new wxButton(panel, wxID_ANY, "Co&mpare", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "compare");
    compareLive = new wxButton(panel, wxID_ANY, "Compare with Company &Now", wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "compareLive");
    restoreButton = new wxButton(panel, wxID_ANY, "Re&store...", wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "restore");
    reportsButton = new wxButton(panel, wxID_ANY, "Re&ports...", wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "reports");
    auto* refresh = new wxButton(panel, wxID_REFRESH, "&Refresh");
    auto* close = new wxButton(panel, wxID_CLOSE, "&Close");
    verify->SetToolTip("Check the selected backups against their manifests again.");
    compareTwo->SetToolTip("Show what changed between the two selected backups of a company.");
    compareLive->SetToolTip("Show what changed in the connected company since the selected backup.");
    restoreButton->SetToolTip("Put records of the selected backup back into the company, after showing the plan.");
    reportsButton->SetToolTip("Show the reports the selected backup holds, as tables of their rows.");
    for (wxButton* button : {verify, reportsButton, openFolder, compareTwo, compareLive, restoreButton})
        buttons->Add(button, 0, wxALL, 5);
    buttons->AddStretchSpacer();
    buttons->Add(refresh, 0, wxALL, 5);
    buttons->Add(close, 0, wxALL, 5);
    column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    panel->SetSizer(column);

    verify->Bind(wxEVT_BUTTON, &BackupsFrame::OnVerify, this);
    openFolder->Bind(wxEVT_BUTTON, &BackupsFrame::OnOpenFolder, this);
    compareTwo->Bind(wxEVT_BUTTON, &BackupsFrame::OnCompare, this);
    compareLive->Bind(wxEVT_BUTTON, &BackupsFrame::OnCompareLive, this);
    restoreButton->Bind(wxEVT_BUTTON, &BackupsFrame::OnRestore, this);
    reportsButton->Bind(wxEVT_BUTTON, &BackupsFrame::OnReports, this);
    refresh->Bind(wxEVT_BUTTON, &BackupsFrame::OnRefresh, this);
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
    list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
    list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &BackupsFrame::OnActivated, this);
    list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &BackupsFrame::OnRightClick, this);
    Bind(wxEVT_MENU, &BackupsFrame::OnReports, this, kReportsCommand);
    Bind(wxEVT_MENU, &BackupsFrame::OnVerify, this, kVerifyCommand);
    Bind(wxEVT_MENU, &BackupsFrame::OnOpenFolder, this, kOpenFolderCommand);
    Bind(wxEVT_THREAD, &BackupsFrame::OnCheck, this, wxID_HIGHEST + 1);
    Bind(wxEVT_THREAD, &BackupsFrame::OnCompared, this, wxID_HIGHEST + 2);
    Bind(wxEVT_THREAD, &BackupsFrame::OnPlanned, this, wxID_HIGHEST + 3);
    Bind(wxEVT_THREAD, &BackupsFrame::OnApplied, this, wxID_HIGHEST + 4);
    Bind(wxEVT_TIMER, &BackupsFrame::OnCompareTimer, this, wxID_HIGHEST + 6);
    Bind(wxEVT_TIMER, &BackupsFrame::OnRestoreTimer, this, wxID_HIGHEST + 5);

    CreateStatusBar();
    SetClientSize(FromDIP(wxSize(1100, 460)));
    CentreOnParent();
    Reload();
}

BackupsFrame::~BackupsFrame()
{
    compareTimer.Stop();
    restoreTimer.Stop();
    checks.reset();
    compareTask.reset();
    restoreTask.reset();
    delete compareProgress;
    delete restoreProgress;
}

void BackupsFrame::Reload()
{
    checks.reset();
    runs = ListRuns(folder);
    results.assign(runs.size(), RunCheck());
    list->DeleteAllItems();
    std::vector<std::pair<int, wxString>> toCheck;
    for (size_t i = 0; i < runs.size(); ++i) {
        const RunListing& run = runs[i];
        const RunManifest& m = run.manifest;
        const long row = list->InsertItem(
            static_cast<long>(i), run.error.empty() ? m.companyName : wxFileName(run.manifestPath).GetFullName());
        if (run.error.empty()) {
            list->SetItem(row, 1, Taken(m));
            list->SetItem(row, 2, FormatsAndKindText(m));
            list->SetItem(row, 3, wxString::Format("%d", static_cast<int>(m.files.size())));
            list->SetItem(row, 4, wxString::Format("%d", run.records));
            list->SetItem(row, 5,
                          m.attachmentsExpected < 0 ? wxString("not saved")
                                                    : wxString::Format("%d", static_cast<int>(m.attachments.size())));
        }
        list->SetItem(row, kStatusColumn, run.error.empty() ? "checking..." : "damaged");
        toCheck.emplace_back(static_cast<int>(i), run.manifestPath);
    }
    checked = 0;
    checkGauge->SetRange(std::max<int>(1, static_cast<int>(toCheck.size())));
    checkGauge->SetValue(0);
    checkLabel->SetLabel(runs.empty() ? wxString("No backups in this folder yet.")
                                      : wxString::Format("Checking %d backups...", static_cast<int>(runs.size())));
    if (!toCheck.empty())
        checks = std::make_unique<RunChecks>(this, wxID_HIGHEST + 1, folder, std::move(toCheck));
    UpdateButtons();
}

void BackupsFrame::OnCheck(wxThreadEvent& event)
{
    const RunCheckResult result = event.GetPayload<RunCheckResult>();
    if (result.index == -2) {
        checks.reset();
        checkGauge->SetValue(checkGauge->GetRange());
        int complete = 0;
        for (long row = 0; row < list->GetItemCount(); ++row)
            complete += list->GetItemText(row, kStatusColumn) == "complete" ? 1 : 0;
        checkLabel->SetLabel(wxString::Format("%d of %d backups complete.", complete, list->GetItemCount()));
        return;
    }
    if (result.index == -1) {
        bool broken = false;
        for (size_t i = 0; i < runs.size(); ++i) {
            if (runs[i].error.empty())
                list->SetItem(static_cast<long>(i), kChainColumn, ChainText(runs[i].manifest, result.chains));
        }
        for (const auto& [id, chain] : result.chains)
            broken = broken || !chain.Intact();
        if (broken)
            SetStatusText("A chain of backups is broken: quillvault-cli verify --chain names what is missing.");
        return;
    }
    if (result.index < 0 || static_cast<size_t>(result.index) >= runs.size())
        return;
    const long row = result.index;
    results[static_cast<size_t>(row)] = result.check;
    list->SetItem(row, kStatusColumn, RunCheckStatus(result.check));
    if (result.check.outcome != RunOutcome::Complete)
        list->SetItemBackgroundColour(row, result.check.outcome == RunOutcome::Damaged ? kDamaged : kIncomplete);
    else
        list->SetItemBackgroundColour(row, list->GetBackgroundColour());
    checkGauge->SetValue(std::min(++checked, checkGauge->GetRange()));
    checkLabel->SetLabel(wxString::Format("Checked %d of %d backups...", checked, checkGauge->GetRange()));
}

std::vector<int> BackupsFrame::Selected() const
{
    std::vector<int> rows;
    for (long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(static_cast<int>(row));
    return rows;
}

void BackupsFrame::Select(const std::vector<int>& rows)
{
    for (long row = 0; row < list->GetItemCount(); ++row) {
        const bool wanted = std::find(rows.begin(), rows.end(), static_cast<int>(row)) != rows.end();
        list->SetItemState(row, wanted ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
    UpdateButtons();
}

void BackupsFrame::UpdateButtons()
{
    const size_t count = Selected().size();
    verify->Enable(count >= 1);
    compareTwo->Enable(count == 2);
    compareLive->Enable(count == 1);
    restoreButton->Enable(count == 1);
    reportsButton->Enable(count == 1);
}

void BackupsFrame::OnVerify(wxCommandEvent&)
{
    std::vector<std::pair<int, wxString>> toCheck;
    for (int row : Selected()) {
        list->SetItem(row, kStatusColumn, "checking...");
        toCheck.emplace_back(row, runs[static_cast<size_t>(row)].manifestPath);
    }
    checks.reset();
    checked = 0;
    checkGauge->SetRange(std::max<int>(1, static_cast<int>(toCheck.size())));
    checkGauge->SetValue(0);
    checkLabel->SetLabel(wxString::Format("Checking %d backups...", static_cast<int>(toCheck.size())));
    checks = std::make_unique<RunChecks>(this, wxID_HIGHEST + 1, folder, std::move(toCheck));
}

void BackupsFrame::OnOpenFolder(wxCommandEvent&)
{
    OpenInFileManager(folder, this);
    wxLog::FlushActive();
}

void BackupsFrame::OnRefresh(wxCommandEvent&)
{
    Reload();
}

void BackupsFrame::OnActivated(wxListEvent& event)
{
    const size_t row = static_cast<size_t>(event.GetIndex());
    if (row >= runs.size())
        return;
    const RunListing& run = runs[row];
    wxString text =
        wxFileName(run.manifestPath).GetFullName() + "\n\n" + list->GetItemText(event.GetIndex(), kStatusColumn);
    if (!run.error.empty())
        text += ": the manifest " + run.error;
    // What verify would list under the run, as far as a box holds it.
    const RunCheck& check = results[row];
    std::vector<wxString> lines = check.problems;
    lines.insert(lines.end(), check.booksProblems.begin(), check.booksProblems.end());
    lines.insert(lines.end(), check.shortEntities.begin(), check.shortEntities.end());
    const size_t kMostLines = 12;
    for (size_t i = 0; i < lines.size() && i < kMostLines; ++i)
        text += (i == 0 ? "\n\n" : "\n") + lines[i];
    if (lines.size() > kMostLines)
        text += wxString::Format("\n(and %d more: quillvault-cli verify lists them all)",
                                 static_cast<int>(lines.size() - kMostLines));
    wxMessageBox(text, "Backup", wxOK | wxICON_INFORMATION, this);
}

void BackupsFrame::OnRightClick(wxListEvent& event)
{
    const long row = event.GetIndex();
    if (row < 0 || static_cast<size_t>(row) >= runs.size())
        return;
    // The menu is of the run clicked, as in a file manager.
    const std::vector<int> rows = Selected();
    if (std::find(rows.begin(), rows.end(), static_cast<int>(row)) == rows.end())
        Select({static_cast<int>(row)});
    wxMenu menu;
    menu.Append(kReportsCommand, "Re&ports...");
    menu.Append(kVerifyCommand, "&Verify");
    menu.Append(kOpenFolderCommand, "Open &Folder");
    menu.Enable(kReportsCommand, Selected().size() == 1);
    list->PopupMenu(&menu, event.GetPoint());
}

void BackupsFrame::OnReports(wxCommandEvent&)
{
    const std::vector<int> rows = Selected();
    if (rows.size() != 1)
        return;
    const RunListing& run = runs[static_cast<size_t>(rows[0])];
    if (!run.error.empty()) {
        wxMessageBox(WithAdvice("This backup's reports cannot be shown: its manifest " + run.error), "Reports",
                     wxOK | wxICON_WARNING, this);
        return;
    }
    if (run.manifest.reports.empty()) {
        wxMessageBox(wxString(run.manifest.reportsExpected < 0
                                  ? "This backup holds no reports: it was made with Options > Back Up Reports "
                                    "unchecked, or by a release that did not save them. Tick Back Up Reports, "
                                    "and the next backup takes them."
                                  : "This backup holds no reports: QuickBooks Online gave none of them, so the "
                                    "backup is incomplete. Back up again to take them."),
                     "Reports", wxOK | wxICON_INFORMATION, this);
        return;
    }
    auto* view = new ReportsFrame(this, run, list->GetItemText(rows[0], 1));
    view->Show();
}

void BackupsFrame::OnCompare(wxCommandEvent&)
{
    const std::vector<int> rows = Selected();
    if (rows.size() != 2)
        return;
    // Newest first: the lower row is the newer run.
    const RunListing& newer = runs[static_cast<size_t>(std::min(rows[0], rows[1]))];
    const RunListing& older = runs[static_cast<size_t>(std::max(rows[0], rows[1]))];
    if (newer.manifest.companyID != older.manifest.companyID) {
        wxMessageBox("The two backups are of different companies (IDs " + older.manifest.companyID + " and " +
                         newer.manifest.companyID + "). Choose two backups of one company.",
                     "Compare", wxOK | wxICON_WARNING, this);
        return;
    }
    StartCompare(older.manifestPath, newer.manifestPath, false);
}

void BackupsFrame::OnCompareLive(wxCommandEvent&)
{
    const std::vector<int> rows = Selected();
    if (rows.size() != 1)
        return;
    const RunListing& run = runs[static_cast<size_t>(rows[0])];
    if (!main || !main->IsConnected()) {
        wxMessageBox("Connect to the company first (CONNECT TO QUICKBOOKS in the main window), then compare again.",
                     "Compare with Company Now", wxOK | wxICON_INFORMATION, this);
        return;
    }
    if (main->GetClient().GetRealmID() != run.manifest.companyID) {
        wxMessageBox(WithAdvice("This backup is of another company (ID " + run.manifest.companyID +
                                ") than the connected one (ID " + main->GetClient().GetRealmID() + ")."),
                     "Compare with Company Now", wxOK | wxICON_WARNING, this);
        return;
    }
    StartCompare(run.manifestPath, wxString(), false);
}

void BackupsFrame::StartCompare(const wxString& older, const wxString& newer, bool force)
{
    CompareTask::Request request;
    request.olderManifest = older;
    request.newerManifest = newer;
    request.client = newer.empty() && main ? &main->GetClient() : nullptr;
    request.force = force;
    compareOlder = older;
    compareNewer = newer;
    compareTask = std::make_unique<CompareTask>(this, wxID_HIGHEST + 2, request);
    compareProgress = new wxProgressDialog("Comparing", "Comparing, please wait or press [Cancel]\n\n", 100, this,
                                           wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME);
    compareProgress->SetIcon(ProgramIcon());
    compareTask->Start();
    compareTimer.Start(kCompareRefreshMs);
}

void BackupsFrame::OnCompareTimer(wxTimerEvent&)
{
    if (compareProgress && compareTask &&
        !compareProgress->Pulse("Comparing, please wait or press [Cancel]\n" + compareTask->Progress()))
        compareTask->Cancel();
}

void BackupsFrame::OnCompared(wxThreadEvent&)
{
    compareTimer.Stop();
    delete compareProgress;
    compareProgress = nullptr;
    std::unique_ptr<CompareTask> task = std::move(compareTask);
    if (!task)
        return;
    switch (task->result) {
    case compare::CompareResult::Done: {
        auto* view = new ComparisonFrame(this, std::move(task->comparison));
        view->Show();
        return;
    }
    case compare::CompareResult::Cancelled:
        SetStatusText("The comparison was cancelled.");
        return;
    case compare::CompareResult::Failed:
        break;
    }
    const wxString error = wxString::FromUTF8(task->error.c_str());
    if (task->refusedAsDamaged) {
        const int answer = wxMessageBox(error + "\n\nCompare what the backup holds all the same?", "Compare",
                                        wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, this);
        if (answer == wxYES)
            StartCompare(compareOlder, compareNewer, true);
        return;
    }
    wxMessageBox(WithAdvice("The comparison could not be made:\n" + error), "Compare", wxOK | wxICON_ERROR, this);
}
