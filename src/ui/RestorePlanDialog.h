// A restore plan in plain words, before anything is written: how many
// records each action touches, every record that is not left as it is with
// what will be done to it or why it cannot be, the closed-period ones apart,
// and what a restore never touches. It ends in the question "Restore N
// records into <company>?": Restore is the only way on to the writing.
#pragma once

#include <vector>

#include <wx/dialog.h>

#include "restore/RestorePlan.h"

class wxListCtrl;
class wxListEvent;
class wxStaticText;

class RestorePlanDialog : public wxDialog {
public:
    // `companyName` is the company written to, `backupName` the backed-up one.
    RestorePlanDialog(wxWindow* parent, const restore::RestorePlan& plan, const wxString& companyName,
                      const wxString& backupName);

    // The records the plan writes.
    static int Writes(const restore::RestorePlan& plan);
    // "Restore 3 records into Harbourview Bakery?"
    static wxString Question(const restore::RestorePlan& plan, const wxString& companyName);

    // For tests.
    wxListCtrl* Counts() const { return counts; }
    wxListCtrl* Items() const { return items; }
    wxListCtrl* Closed() const { return closed; }
    wxListCtrl* Members() const { return members; }
    wxStaticText* QuestionLabel() const { return question; }
    wxStaticText* Detail() const { return detail; }

private:
    void ShowMembers(const std::vector<size_t>& rows, long row);

    const restore::RestorePlan& plan;
    // Indexes into plan.items of the rows of `items` and of `closed`.
    std::vector<size_t> itemRows, closedRows;
    wxListCtrl* counts = nullptr;
    wxListCtrl* items = nullptr;
    wxListCtrl* closed = nullptr;
    wxListCtrl* members = nullptr;
    wxStaticText* question = nullptr;
    wxStaticText* detail = nullptr;
};
