// The Backups window: the runs in the output folder as their manifests tell
// them, each checked in the background as verify checks it, with the chain
// of each company; from here a run is verified again, its folder opened, or
// two runs (or a run and the company now) compared.
#pragma once

#include <memory>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>

#include "archive/RunList.h"
#include "ui/RunChecks.h"

class CompareTask;
class MainFrame;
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

    MainFrame* main;
    wxString folder;
    std::vector<RunListing> runs;
    std::unique_ptr<RunChecks> checks;
    int checked = 0;
    std::unique_ptr<CompareTask> compareTask;
    wxProgressDialog* compareProgress = nullptr;
    wxTimer compareTimer;
    wxString compareOlder, compareNewer;

    wxListCtrl* list = nullptr;
    wxStaticText* folderLabel = nullptr;
    wxStaticText* checkLabel = nullptr;
    wxGauge* checkGauge = nullptr;
    wxButton* verify = nullptr;
    wxButton* openFolder = nullptr;
    wxButton* compareTwo = nullptr;
    wxButton* compareLive = nullptr;
};
