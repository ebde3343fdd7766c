#include "reports/ReportRequests.h"

#include "QBCommon/OAuth.h"

namespace {

const char* const kBases[] = {"Accrual", "Cash"};
const char* const kSummaryReports[] = {"TrialBalance", "BalanceSheet", "ProfitAndLoss"};
const char* const kAgingReports[] = {"AgedReceivables", "AgedPayables"};
const char* const kLedger = "GeneralLedger";
// Every account type the general ledger knows: the parameter that makes it
// list all of them, whatever the service's default.
const char* const kAllAccountTypes = "Bank,AccountsReceivable,OtherCurrentAsset,FixedAsset,OtherAsset,"
                                     "AccountsPayable,CreditCard,OtherCurrentLiability,LongTermLiability,Equity,"
                                     "Income,CostOfGoodsSold,Expense,OtherIncome,OtherExpense";

std::string Day(const wxDateTime& day)
{
    return std::string(day.Format("%Y-%m-%d").utf8_str());
}

wxDateTime Midnight(const wxDateTime& time)
{
    wxDateTime day = time;
    day.ResetTime();
    return day;
}

} // namespace

wxDateTime FiscalYearStart(const wxDateTime& day, int fiscalStartMonth)
{
    const int month = (fiscalStartMonth >= 1 && fiscalStartMonth <= 12) ? fiscalStartMonth : 1;
    int year = day.GetYear();
    if (static_cast<int>(day.GetMonth()) + 1 < month)
        --year;
    return wxDateTime(1, static_cast<wxDateTime::Month>(month - 1), year);
}

std::vector<ReportRequest> BackupReports(const ReportDates& dates)
{
    std::vector<ReportRequest> list;
    const wxDateTime end = Midnight(dates.backupDate);
    const wxDateTime yearStart = FiscalYearStart(end, dates.fiscalStartMonth);
    for (const char* report : kSummaryReports) {
        for (const char* basis : kBases) {
            list.push_back({report,
                            basis,
                            0,
                            {{"start_date", Day(yearStart)}, {"end_date", Day(end)}, {"accounting_method", basis}}});
        }
    }

    wxDateTime from = dates.firstDate.IsValid() ? Midnight(dates.firstDate) : yearStart;
    if (from > end)
        from = end;
    for (int span = 1;; ++span) {
        wxDateTime to = from;
        to.Add(wxDateSpan::Months(kLedgerSpanMonths)).Subtract(wxDateSpan::Day());
        if (to > end)
            to = end;
        list.push_back({kLedger,
                        "Accrual",
                        span,
                        {{"start_date", Day(from)},
                         {"end_date", Day(to)},
                         {"accounting_method", "Accrual"},
                         {"account_type", kAllAccountTypes}}});
        if (to >= end)
            break;
        from = to;
        from.Add(wxDateSpan::Day());
    }

    for (const char* report : kAgingReports)
        list.push_back({report, std::string(), 0, {{"report_date", Day(end)}}});
    return list;
}

std::string ReportQueryString(const ReportRequest& request)
{
    std::string text;
    for (const auto& [name, value] : request.parameters) {
        if (!text.empty())
            text += '&';
        text += name + "=" + OAuth::URLEncode(value);
    }
    return text;
}

wxString ReportParametersText(const ReportRequest& request)
{
    wxString text;
    for (const auto& [name, value] : request.parameters) {
        if (!text.empty())
            text += '&';
        text += wxString::FromUTF8(name) + "=" + wxString::FromUTF8(value);
    }
    return text;
}

wxString ReportFileKind(const std::string& report, const std::string& basis)
{
    wxString kind = "Report-" + wxString::FromUTF8(report);
    if (!basis.empty())
        kind += "-" + wxString::FromUTF8(basis);
    return kind;
}

wxString ReportFileName(const wxString& namePart, const ReportRequest& request, const wxString& stamp)
{
    wxString name = namePart + "-" + ReportFileKind(request.report, request.basis) + "-" + stamp;
    if (request.span > 0)
        name += wxString::Format("-%d", request.span);
    return name;
}

const std::vector<wxString>& ReportFileKinds()
{
    static const std::vector<wxString> kinds = [] {
        std::vector<wxString> all;
        for (const char* report : kSummaryReports) {
            for (const char* basis : kBases)
                all.push_back(ReportFileKind(report, basis));
        }
        all.push_back(ReportFileKind(kLedger, "Accrual"));
        for (const char* report : kAgingReports)
            all.push_back(ReportFileKind(report, std::string()));
        return all;
    }();
    return kinds;
}
