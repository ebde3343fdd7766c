// What changed, as a person reads it: the counts per entity type, then the
// changed records (closed-period changes first and marked), then the members
// of the selected record with their old and new values side by side. The
// records can be searched, and the whole saved as CSV or HTML.
#pragma once

#include <vector>

#include <wx/frame.h>

#include "compare/Comparison.h"

class wxListCtrl;
class wxListEvent;
class wxSearchCtrl;

class ComparisonFrame : public wxFrame {
public:
    ComparisonFrame(wxWindow* parent, compare::Comparison comparison);

    // The lists, for tests.
    wxListCtrl* Summary() const { return summary; }
    wxListCtrl* Changes() const { return changes; }
    wxListCtrl* Members() const { return members; }
    wxSearchCtrl* Search() const { return search; }
    // Writes the comparison to `path` as CSV or HTML; false with an error entry.
    bool SaveAs(const wxString& path, bool csv);

private:
    void FillSummary();
    void FillChanges();
    void ShowMembers(int change);
    void OnSearch(wxCommandEvent& event);
    void OnSelected(wxListEvent& event);
    void OnSave(bool csv);

    compare::Comparison comparison;
    // Indexes into comparison.changes of the rows shown.
    std::vector<size_t> shown;
    wxListCtrl* summary = nullptr;
    wxListCtrl* changes = nullptr;
    wxListCtrl* members = nullptr;
    wxSearchCtrl* search = nullptr;
};
