// The reports a backup holds, one at a time as a table of its rows: chosen
// from a list, read in the background, its totals marked, and a failed books
// check shown with its two figures above the rows.
#pragma once

#include <memory>
#include <vector>

#include <wx/frame.h>

#include "archive/RunList.h"
#include "reports/RunReports.h"

class ReportLoad;
class ReportRowsList;
class wxChoice;
class wxStaticText;
class wxThreadEvent;

class ReportsFrame : public wxFrame {
public:
    // `taken` is when the run began, as the Backups window shows it. The run
    // holds at least one report.
    ReportsFrame(wxWindow* parent, const RunListing& run, const wxString& taken);
    ~ReportsFrame() override;

    // For tests.
    wxChoice* Choice() const { return choice; }
    ReportRowsList* Rows() const { return rows; }
    bool Reading() const { return !loads.empty(); }
    wxString Info() const;
    wxString Warning() const;
    wxString BooksCheck() const;
    // Shows the report at `index` of the choice, as choosing it does.
    void Choose(int index);

private:
    void OnChosen(wxCommandEvent& event);
    void OnLoaded(wxThreadEvent& event);
    void ShowBooksCheck();

    RunListing run;
    wxString folder;
    std::vector<RunReportChoice> reports;
    std::vector<std::unique_ptr<ReportLoad>> loads;
    int serial = 0;
    bool booksAsked = false;
    bool booksKnown = false;
    std::vector<wxString> booksProblems;
    // The report shown could not be read.
    bool unreadable = false;

    wxChoice* choice = nullptr;
    wxStaticText* info = nullptr;
    wxStaticText* warning = nullptr;
    wxStaticText* booksCheck = nullptr;
    ReportRowsList* rows = nullptr;
};
