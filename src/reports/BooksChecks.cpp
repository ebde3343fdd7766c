#include "reports/BooksChecks.h"

#include "reports/ReportTable.h"

namespace {

const std::int64_t kScale = 1000000;

// A figure of a report: as written, and its value.
struct Figure {
    wxString text;
    std::int64_t value = 0;
    bool readable = true;
};

Figure Cell(const ReportRow* row, size_t column)
{
    Figure figure;
    if (!row || column >= row->cells.size() || row->cells[column].empty()) {
        figure.text = "0.00";
        return figure;
    }
    figure.text = row->cells[column];
    figure.readable = ParseAmount(figure.text, figure.value);
    return figure;
}

// The last row of `kind` with `group`; null when there is none.
const ReportRow* GroupRow(const ReportTable& table, ReportRow::Kind kind, const wxString& group)
{
    const ReportRow* found = nullptr;
    for (const ReportRow& row : table.rows) {
        if (row.kind == kind && row.group == group)
            found = &row;
    }
    return found;
}

const ReportRow* TotalRow(const ReportTable& table)
{
    const ReportRow* found = nullptr;
    for (const ReportRow& row : table.rows) {
        if (row.kind != ReportRow::Kind::Header && !row.cells.empty() && row.cells[0].Upper() == "TOTAL")
            found = &row;
    }
    return found;
}

wxString Named(const wxString& report, const wxString& basis)
{
    return report + " (" + basis + "): ";
}

// A failure line when the two figures differ or cannot be read.
void Compare(const wxString& head, const Figure& a, const wxString& aName, const Figure& b, const wxString& bName,
             const wxString& verb, std::vector<wxString>& problems)
{
    if (!a.readable || !b.readable) {
        problems.push_back(head + "a figure is no amount: " + aName + " " + a.text + ", " + bName + " " + b.text);
        return;
    }
    if (a.value != b.value)
        problems.push_back(head + aName + " " + a.text + " " + verb + " " + bName + " " + b.text);
}

void CheckTrialBalance(const ReportTable& table, const wxString& basis, std::vector<wxString>& problems)
{
    Figure debits, credits;
    if (const ReportRow* total = TotalRow(table)) {
        debits = Cell(total, 1);
        credits = Cell(total, 2);
    } else {
        // No total line: the sums of the accounts' lines.
        for (const ReportRow& row : table.rows) {
            if (row.kind != ReportRow::Kind::Data)
                continue;
            const Figure debit = Cell(&row, 1), credit = Cell(&row, 2);
            debits.readable = debits.readable && debit.readable;
            credits.readable = credits.readable && credit.readable;
            debits.value += debit.value;
            credits.value += credit.value;
        }
        debits.text = AmountText(debits.value);
        credits.text = AmountText(credits.value);
    }
    Compare(Named("TrialBalance", basis), debits, "debits", credits, "credits", "do not equal", problems);
}

} // namespace

bool ParseAmount(const wxString& text, std::int64_t& millionths)
{
    millionths = 0;
    if (text.empty())
        return true;
    size_t i = 0;
    const bool negative = text[0] == '-';
    if (negative)
        ++i;
    std::int64_t whole = 0;
    std::int64_t fraction = 0;
    std::int64_t fractionScale = kScale;
    size_t digits = 0;
    bool point = false;
    for (; i < text.length(); ++i) {
        const wxUniChar c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        const int digit = static_cast<int>(c.GetValue() - '0');
        ++digits;
        if (!point) {
            if (whole > (INT64_MAX / kScale - 9) / 10)
                return false;
            whole = whole * 10 + digit;
        } else {
            if (fractionScale == 1)
                return false; // finer than a millionth: no amount of money
            fractionScale /= 10;
            fraction += digit * fractionScale;
        }
    }
    if (digits == 0)
        return false;
    millionths = whole * kScale + fraction;
    if (negative)
        millionths = -millionths;
    return true;
}

wxString AmountText(std::int64_t millionths)
{
    const bool negative = millionths < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(millionths) : millionths;
    wxString fraction = wxString::Format("%06llu", static_cast<unsigned long long>(magnitude % kScale));
    while (fraction.length() > 2 && fraction.EndsWith("0"))
        fraction.RemoveLast();
    return wxString::Format("%s%llu.%s", negative ? "-" : "", static_cast<unsigned long long>(magnitude / kScale),
                            fraction);
}

std::vector<wxString> CheckBooks(const BooksOfBasis& books)
{
    std::vector<wxString> problems;
    if (books.trialBalance)
        CheckTrialBalance(*books.trialBalance, books.basis, problems);
    const ReportRow* netIncome = nullptr;
    if (books.balanceSheet) {
        const ReportTable& sheet = *books.balanceSheet;
        const Figure assets = Cell(GroupRow(sheet, ReportRow::Kind::Summary, "TotalAssets"), 1);
        const Figure claims = Cell(GroupRow(sheet, ReportRow::Kind::Summary, "TotalLiabilitiesAndEquity"), 1);
        Compare(Named("BalanceSheet", books.basis), assets, "total assets", claims, "total liabilities and equity",
                "do not equal", problems);
        netIncome = GroupRow(sheet, ReportRow::Kind::Data, "NetIncome");
    }
    if (books.profitAndLoss && books.balanceSheet) {
        const Figure earned = Cell(GroupRow(*books.profitAndLoss, ReportRow::Kind::Summary, "NetIncome"), 1);
        Compare(Named("ProfitAndLoss", books.basis), earned, "net income", Cell(netIncome, 1),
                "the balance sheet's net income", "does not equal", problems);
    }
    return problems;
}
