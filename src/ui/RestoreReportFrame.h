// The report at the end of a restore: how many records were created (with
// the backup's Id and the new one), updated, made active again, removed,
// not restored, conflicted and failed, each record with why; a restore that
// stopped early says how to go on. Saved as CSV for a spreadsheet.
#pragma once

#include <wx/frame.h>

#include "restore/RestoreReport.h"

class wxListCtrl;
class wxStaticText;

class RestoreReportFrame : public wxFrame {
public:
    // `journal` is where the restore's steps are kept.
    RestoreReportFrame(wxWindow* parent, restore::RestoreReport report, const wxString& companyName,
                       const wxString& journal);

    // For tests.
    wxListCtrl* Summary() const { return summary; }
    wxListCtrl* Lines() const { return lines; }
    wxStaticText* Outcome() const { return outcome; }
    // Writes the report to `path` as CSV; false with an error entry.
    bool SaveAs(const wxString& path);

private:
    void OnSave();

    restore::RestoreReport report;
    wxListCtrl* summary = nullptr;
    wxListCtrl* lines = nullptr;
    wxStaticText* outcome = nullptr;
};
