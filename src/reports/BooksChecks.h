// The checks a backup's reports must pass: the trial balance's debits equal
// its credits, the balance sheet's assets equal its liabilities and equity,
// and the profit and loss shows the net income the balance sheet shows.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

struct ReportTable;

// The reports of one basis ("Accrual", "Cash") of one backup; a report the
// backup lacks is null and its checks are left out.
struct BooksOfBasis {
    wxString basis;
    const ReportTable* trialBalance = nullptr;
    const ReportTable* balanceSheet = nullptr;
    const ReportTable* profitAndLoss = nullptr;
};

// One line per failed check, naming the report and the two figures as the
// report writes them, e.g. "TrialBalance (Accrual): debits 100.00 do not
// equal credits 90.00". Empty when the books balance.
std::vector<wxString> CheckBooks(const BooksOfBasis& books);

// An amount as the service writes it ("4151.74", "-30.50", "" for none) in
// millionths; false for text that is no amount.
bool ParseAmount(const wxString& text, std::int64_t& millionths);
// "4151.74" again, with two decimals at least.
wxString AmountText(std::int64_t millionths);
