#include "reports/RunReports.h"

#include <algorithm>
#include <map>
#include <tuple>

#include <wx/filename.h>

#include "reports/BooksChecks.h"
#include "reports/ReportTable.h"

namespace {

struct KnownReport {
    const char* report;
    const char* title;
};

// The order a person looks at them in.
const KnownReport kKnown[] = {{"TrialBalance", "Trial balance"},       {"BalanceSheet", "Balance sheet"},
                              {"ProfitAndLoss", "Profit and loss"},    {"GeneralLedger", "General ledger"},
                              {"AgedReceivables", "Aged receivables"}, {"AgedPayables", "Aged payables"}};
const size_t kKnownCount = sizeof kKnown / sizeof kKnown[0];

size_t Rank(const wxString& report)
{
    for (size_t i = 0; i < kKnownCount; ++i) {
        if (report == kKnown[i].report)
            return i;
    }
    return kKnownCount;
}

int BasisRank(const wxString& basis)
{
    return basis == "Accrual" ? 0 : basis == "Cash" ? 1 : 2;
}

// JSON reads fastest, XML keeps the same sections; CSV has lost them.
int FormRank(const wxString& format)
{
    return format == "json" ? 0 : format == "xml" ? 1 : 2;
}

wxString Parameter(const wxString& parameters, const wxString& name)
{
    for (const wxString& pair : wxSplit(parameters, '&', '\0')) {
        if (pair.BeforeFirst('=') == name)
            return pair.AfterFirst('=');
    }
    return wxString();
}

wxString Title(const ManifestReport& file)
{
    const size_t rank = Rank(file.report);
    wxString title = rank < kKnownCount ? wxString(kKnown[rank].title) : file.report;
    if (!file.basis.empty())
        title += " (" + file.basis.Lower() + ")";
    const wxString from = Parameter(file.parameters, "start_date"), to = Parameter(file.parameters, "end_date");
    if (file.span > 0 && !from.empty() && !to.empty())
        title += ", " + from + " to " + to;
    else if (file.span > 0)
        title += wxString::Format(", part %d", file.span);
    return title;
}

// A report that a books check reads, in the form it reads: JSON, else XML.
const ManifestReport* CheckedForm(const RunManifest& run, const wxString& report, const wxString& basis)
{
    const ManifestReport* found = nullptr;
    for (const ManifestReport& file : run.reports) {
        if (file.report != report || file.basis != basis || FormRank(file.format) == 2)
            continue;
        if (!found || FormRank(file.format) < FormRank(found->format))
            found = &file;
    }
    return found;
}

} // namespace

std::vector<RunReportChoice> RunReportChoices(const RunManifest& run)
{
    // Rank, report, basis rank, basis, span.
    using Key = std::tuple<size_t, wxString, int, wxString, int>;
    std::map<Key, const ManifestReport*> best;
    for (const ManifestReport& file : run.reports) {
        const Key key{Rank(file.report), file.report, BasisRank(file.basis), file.basis, file.span};
        const ManifestReport*& slot = best[key];
        if (!slot || FormRank(file.format) < FormRank(slot->format))
            slot = &file;
    }
    std::vector<RunReportChoice> choices;
    for (const auto& [key, file] : best)
        choices.push_back({Title(*file), *file, FormRank(file->format) < 2});
    return choices;
}

std::vector<wxString> CheckBooksOfRun(const RunManifest& run, const wxString& folder)
{
    std::vector<wxString> problems;
    for (const wxString basis : {"Accrual", "Cash"}) {
        ReportTable tables[3];
        BooksOfBasis books;
        books.basis = basis;
        const ReportTable** slots[3] = {&books.trialBalance, &books.balanceSheet, &books.profitAndLoss};
        const char* const names[3] = {"TrialBalance", "BalanceSheet", "ProfitAndLoss"};
        for (int i = 0; i < 3; ++i) {
            const ManifestReport* file = CheckedForm(run, names[i], basis);
            if (!file)
                continue;
            wxString error;
            if (ReadReportFile(wxFileName(folder, file->name).GetFullPath(), tables[i], error))
                *slots[i] = &tables[i];
            else
                problems.push_back(wxString(names[i]) + " (" + basis + "): " + file->name + " " + error);
        }
        for (const wxString& problem : CheckBooks(books))
            problems.push_back(problem);
    }
    return problems;
}

wxString FailedReport(const wxString& problem)
{
    return problem.BeforeFirst(':');
}

std::vector<wxString> FailuresOf(const std::vector<wxString>& problems, const wxString& report, const wxString& basis)
{
    std::vector<wxString> found;
    const wxString named = report + " (" + basis + ")";
    std::copy_if(problems.begin(), problems.end(), std::back_inserter(found),
                 [&](const wxString& problem) { return FailedReport(problem) == named; });
    return found;
}
