// The report snapshots a backup takes, all as of the backup's date, and the
// names of their files.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

// What the request list is built from: the backup's date and, from the
// company information, where its fiscal year begins and its start date.
struct ReportDates {
    wxDateTime backupDate;
    // The company's first day (CompanyInfo.CompanyStartDate); invalid when
    // not known, then the general ledger starts with the backup's fiscal year.
    wxDateTime firstDate;
    int fiscalStartMonth = 1; // 1 = January
};

struct ReportRequest {
    std::string report; // the service's name: "TrialBalance", "GeneralLedger", ...
    std::string basis;  // "Accrual" or "Cash"; empty for the aging reports
    int span = 0;       // the general ledger's spans count from 1; 0 for the others
    std::vector<std::pair<std::string, std::string>> parameters;
};

// The longest span of one general ledger request: the service advises
// ranges of six months or less.
const int kLedgerSpanMonths = 6;

// Trial balance, balance sheet and profit and loss on accrual and on cash
// basis over the fiscal year to the backup's date; the general ledger on
// accrual basis, every account type, from the company's first day in spans
// of at most six months; aged receivables and payables at the backup's date.
std::vector<ReportRequest> BackupReports(const ReportDates& dates);

// The first day of the fiscal year that `day` lies in.
wxDateTime FiscalYearStart(const wxDateTime& day, int fiscalStartMonth);

// "start_date=2026-01-01&end_date=2026-12-31&accounting_method=Accrual",
// values percent-encoded as the request sends them.
std::string ReportQueryString(const ReportRequest& request);
// The same unencoded, as the manifest records it.
wxString ReportParametersText(const ReportRequest& request);

// "Report-TrialBalance-Accrual", "Report-AgedReceivables": the part of a
// report file's name where a page file names its entity.
wxString ReportFileKind(const std::string& report, const std::string& basis);
// "<name part>-Report-GeneralLedger-Accrual-<stamp>[-<span>]" without extension.
wxString ReportFileName(const wxString& namePart, const ReportRequest& request, const wxString& stamp);
// Every kind a backup's report files can have.
const std::vector<wxString>& ReportFileKinds();
