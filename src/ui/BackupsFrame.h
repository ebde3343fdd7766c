// The Backups window: the runs in the output folder as their manifests tell
// them, each checked in the background as verify checks it, with the chain
// of each company; from here a run is verified again, its folder opened, or
// two runs (or a run and the company now) compared, or records of a run
// restored after their plan was shown and accepted.
#pragma once

#include <memory>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>

#include "archive/RunList.h"
#include "restore/RestorePlanner.h"
#include "ui/RunChecks.h"

class CompareTask;
class MainFrame;
class QBOnline;
class RestoreTask;
namespace restore {
class RestoreJournal;
struct RestorePlan;
} // namespace restore
class StoredCompanyChoice;
class wxButton;
class wxGauge;
class wxListCtrl;
class wxListEvent;
class wxProgressDialog;
class wxStaticText;

class BackupsFrame : public wxFrame {
public:
    BackupsFrame(MainFrame* main, const wxString& folder);
    ~BackupsFrame() override;

    // For tests.
    wxListCtrl* Runs() const { return list; }
    bool ChecksDone() const { return !checks; }
    const std::vector<RunListing>& Listed() const { return runs; }
    bool RestoreRunning() const { return restoreTask != nullptr; }
    wxProgressDialog* RestoreProgress() const { return restoreProgress; }
    // Selects exactly the rows `rows`.
    void Select(const std::vector<int>& rows);

    // Column of the check's result.
    static const int kStatusColumn = 6;
    static const int kChainColumn = 7;

private:
    void Reload();
    std::vector<int> Selected() const;
    void UpdateButtons();
    void StartCompare(const wxString& older, const wxString& newer, bool force);
    void OnCheck(wxThreadEvent& event);
    void OnCompared(wxThreadEvent& event);
    void OnCompareTimer(wxTimerEvent& event);
    void OnVerify(wxCommandEvent& event);
    void OnOpenFolder(wxCommandEvent& event);
    void OnCompare(wxCommandEvent& event);
    void OnCompareLive(wxCommandEvent& event);
    void OnRefresh(wxCommandEvent& event);
    void OnActivated(wxListEvent& event);
    void OnRightClick(wxListEvent& event);
    void OnReports(wxCommandEvent& event);

    // Restoring (BackupsFrameRestore.cpp).
    void OnRestore(wxCommandEvent& event);
    // A restore of `run` left unfinished in a journal beside it: offered to
    // be finished. False when there is none or the user wants a new one.
    bool OfferResume(const RunListing& run, bool& cancelled);
    // The client of the company written to: the connected one for the
    // backed-up company, else `other` connected now. Null after saying why.
    QBOnline* RestoreTarget(const RunListing& run, const wxString& other, const wxString& realm);
    void StartPlan(const restore::PlanOptions& options);
    void OnPlanned(wxThreadEvent& event);
    void StartApply(restore::RestorePlan plan, std::unique_ptr<restore::RestoreJournal> journal);
    void OnApplied(wxThreadEvent& event);
    void StartRestoreProgress(const wxString& title);
    void OnRestoreTimer(wxTimerEvent& event);
    // The step that has ended: its progress box closed.
    std::unique_ptr<RestoreTask> EndRestoreStep();

    MainFrame* main;
    wxString folder;
    std::vector<RunListing> runs;
    std::unique_ptr<RunChecks> checks;
    // The check of each row, as far as it has come.
    std::vector<RunCheck> results;
    int checked = 0;
    std::unique_ptr<CompareTask> compareTask;
    wxProgressDialog* compareProgress = nullptr;
    wxTimer compareTimer;
    wxString compareOlder, compareNewer;
    std::unique_ptr<RestoreTask> restoreTask;
    wxProgressDialog* restoreProgress = nullptr;
    wxTimer restoreTimer;
    // The restore under way: its backup, what was chosen, and the company
    // written to (another one through a client of its own).
    wxString restoreManifest, restoreBackupName;
    restore::PlanOptions restoreOptions;
    QBOnline* restoreClient = nullptr;
    std::unique_ptr<StoredCompanyChoice> otherChoice;
    std::unique_ptr<QBOnline> otherClient;

    wxListCtrl* list = nullptr;
    wxStaticText* folderLabel = nullptr;
    wxStaticText* checkLabel = nullptr;
    wxGauge* checkGauge = nullptr;
    wxButton* verify = nullptr;
    wxButton* openFolder = nullptr;
    wxButton* compareTwo = nullptr;
    wxButton* compareLive = nullptr;
    wxButton* restoreButton = nullptr;
    wxButton* reportsButton = nullptr;
};
