#include "compare/ClosedPeriodBalances.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include <wx/datetime.h>
#include <wx/filename.h>

#include "backup/Manifest.h"
#include "reports/BooksChecks.h"
#include "reports/ReportRequests.h"
#include "reports/ReportTable.h"

namespace compare {

namespace {

// Per closed period (its first day), per account: the postings' sum.
struct Ledger {
    std::map<std::string, std::map<std::string, std::int64_t>> sums;
    std::map<std::string, std::string> names; // account key to name
};

wxDateTime ParseDay(const wxString& text)
{
    wxDateTime day;
    wxString::const_iterator end;
    if (text.length() < 10 || !day.ParseFormat(text.Left(10), "%Y-%m-%d", &end))
        return wxDateTime();
    return day;
}

std::string DayText(const wxDateTime& day)
{
    return std::string(day.Format("%Y-%m-%d").utf8_str());
}

// The parameter `name` of a manifest's report entry.
wxString Parameter(const ManifestReport& report, const wxString& name)
{
    wxString value;
    for (const wxString& pair : wxSplit(report.parameters, '&', '\0')) {
        if (pair.StartsWith(name + "=", &value))
            return value;
    }
    return wxString();
}

// The month the company's fiscal year begins, from the trial balance's
// start (the first day of a fiscal year); January when not known.
int FiscalStartMonth(const RunManifest& run)
{
    for (const ManifestReport& report : run.reports) {
        const wxDateTime start = ParseDay(Parameter(report, "start_date"));
        if (report.report == "TrialBalance" && start.IsValid())
            return static_cast<int>(start.GetMonth()) + 1;
    }
    return 1;
}

// The general ledger's files, one form, by span.
std::vector<const ManifestReport*> LedgerFiles(const RunManifest& run)
{
    std::map<int, const ManifestReport*> bySpan;
    for (const ManifestReport& report : run.reports) {
        if (report.report != "GeneralLedger" || report.format == "csv")
            continue;
        const ManifestReport*& slot = bySpan[report.span];
        if (!slot || report.format == "json")
            slot = &report;
    }
    std::vector<const ManifestReport*> files;
    for (const auto& [span, file] : bySpan)
        files.push_back(file);
    return files;
}

bool ReadLedger(const wxString& manifestPath, const std::string& closingDate, Ledger& ledger, std::string& note)
{
    RunManifest run;
    wxString error;
    if (!ReadManifest(manifestPath, run, error)) {
        note = "the manifest " + std::string(error.utf8_str());
        return false;
    }
    const std::vector<const ManifestReport*> files = LedgerFiles(run);
    if (files.empty()) {
        note = std::string(wxFileName(manifestPath).GetFullName().utf8_str()) + " holds no general ledger";
        return false;
    }
    const wxDateTime closing = ParseDay(wxString::FromUTF8(closingDate));
    const int month = FiscalStartMonth(run);
    const wxString folder = wxFileName(manifestPath).GetPath();
    bool first = true;
    for (const ManifestReport* file : files) {
        ReportTable table;
        if (!ReadReportFile(wxFileName(folder, file->name).GetFullPath(), table, error)) {
            note = std::string((file->name + " " + error).utf8_str());
            return false;
        }
        const int dateColumn = table.Column("tx_date", "Date");
        const int amountColumn = table.Column("subt_nat_amount", "Amount");
        const int balanceColumn = table.Column("rbal_nat_amount", "Balance");
        const wxDateTime spanStart = ParseDay(Parameter(*file, "start_date"));
        for (const ReportRow& row : table.rows) {
            if (row.kind != ReportRow::Kind::Data || row.path.empty() || row.cells.empty())
                continue;
            wxDateTime day;
            wxString amount;
            // What the first span's ledger brings from before it counts in
            // the first period; later spans' beginnings repeat earlier rows.
            if (row.cells[0] == "Beginning Balance") {
                if (!first || balanceColumn < 0 || static_cast<size_t>(balanceColumn) >= row.cells.size())
                    continue;
                day = spanStart;
                amount = row.cells[balanceColumn];
            } else if (dateColumn >= 0 && amountColumn >= 0 &&
                       static_cast<size_t>(std::max(dateColumn, amountColumn)) < row.cells.size()) {
                day = ParseDay(row.cells[dateColumn]);
                amount = row.cells[amountColumn];
            }
            std::int64_t value = 0;
            if (!day.IsValid() || (closing.IsValid() && day > closing) || !ParseAmount(amount, value))
                continue;
            const std::string key((row.sectionId.empty() ? row.path.back() : "#" + row.sectionId).utf8_str());
            ledger.names[key] = std::string(row.path.back().utf8_str());
            ledger.sums[DayText(FiscalYearStart(day, month))][key] += value;
        }
        first = false;
    }
    return true;
}

} // namespace

bool CompareClosedPeriodBalances(const wxString& olderManifest, const wxString& newerManifest,
                                 const std::string& closingDate, std::vector<MovedBalance>& moved, std::string& note)
{
    moved.clear();
    Ledger older, newer;
    if (closingDate.empty()) {
        note = "no closing date";
        return false;
    }
    if (!ReadLedger(olderManifest, closingDate, older, note) || !ReadLedger(newerManifest, closingDate, newer, note))
        return false;
    std::set<std::string> periods;
    for (const Ledger* ledger : {&older, &newer}) {
        for (const auto& [period, sums] : ledger->sums)
            periods.insert(period);
    }
    for (const std::string& period : periods) {
        std::set<std::string> accounts;
        for (const Ledger* ledger : {&older, &newer}) {
            const auto found = ledger->sums.find(period);
            if (found != ledger->sums.end()) {
                for (const auto& [key, sum] : found->second)
                    accounts.insert(key);
            }
        }
        // The period ends where the next fiscal year begins, or on the closing date.
        wxDateTime end = ParseDay(wxString::FromUTF8(period));
        end.Add(wxDateSpan::Year()).Subtract(wxDateSpan::Day());
        const std::string periodEnd = std::min(DayText(end), closingDate.substr(0, 10));
        std::vector<MovedBalance> inPeriod;
        for (const std::string& key : accounts) {
            const auto sum = [&](const Ledger& ledger) {
                const auto found = ledger.sums.find(period);
                if (found == ledger.sums.end())
                    return std::int64_t(0);
                const auto account = found->second.find(key);
                return account == found->second.end() ? std::int64_t(0) : account->second;
            };
            const std::int64_t was = sum(older), is = sum(newer);
            if (was == is)
                continue;
            MovedBalance balance;
            balance.periodStart = period;
            balance.periodEnd = periodEnd;
            balance.account = newer.names.count(key) ? newer.names[key] : older.names[key];
            balance.accountId = key[0] == '#' ? key.substr(1) : std::string();
            balance.older = std::string(AmountText(was).utf8_str());
            balance.newer = std::string(AmountText(is).utf8_str());
            inPeriod.push_back(balance);
        }
        std::sort(inPeriod.begin(), inPeriod.end(),
                  [](const MovedBalance& a, const MovedBalance& b) { return a.account < b.account; });
        moved.insert(moved.end(), inPeriod.begin(), inPeriod.end());
    }
    return true;
}

} // namespace compare
