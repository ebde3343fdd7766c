// The reports a backup run holds, as a person chooses among them, and the
// books checks of the run: the reports its manifest lists, each read from
// the form that keeps the report's sections.
#pragma once

#include <vector>

#include <wx/string.h>

#include "backup/Manifest.h"

// One report of a run (a general ledger span counts as one), in the form it
// is best read from: JSON, else XML; CSV only when the run holds no other
// (its table has lost which lines are totals).
struct RunReportChoice {
    wxString title; // "Trial balance (accrual)", "General ledger, 2026-01-01 to 2026-06-30"
    ManifestReport file;
    bool readable = true; // false for a CSV table
};

// In a fixed order: trial balance, balance sheet, profit and loss (accrual,
// then cash), the general ledger's spans, aged receivables and payables;
// then any other report the manifest lists.
std::vector<RunReportChoice> RunReportChoices(const RunManifest& run);

// The books checks of the run's reports in `folder` for each basis, one line
// per failure as CheckBooks writes it ("TrialBalance (Accrual): debits ...");
// a report that cannot be read is a failure of its own.
std::vector<wxString> CheckBooksOfRun(const RunManifest& run, const wxString& folder);

// "TrialBalance (Accrual)": the report a failure line names.
wxString FailedReport(const wxString& problem);
// The failure lines that name the report `report` on `basis`.
std::vector<wxString> FailuresOf(const std::vector<wxString>& problems, const wxString& report, const wxString& basis);
