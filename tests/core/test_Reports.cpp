// The report snapshots' requests and names, reading reports back from either
// form, their CSV table, and the books checks.
#include <string>

#include <gtest/gtest.h>

#include "backup/RunTimings.h"
#include "compare/Comparison.h"
#include "compare/ComparisonJson.h"
#include "compare/ComparisonText.h"
#include "reports/BooksChecks.h"
#include "reports/ReportCsv.h"
#include "reports/ReportRequests.h"
#include "reports/ReportTable.h"
#include "reports/RunReports.h"

namespace {

wxDateTime Day(const char* text)
{
    wxDateTime day;
    wxString::const_iterator end;
    day.ParseFormat(text, "%Y-%m-%d", &end);
    return day;
}

std::string Parameter(const ReportRequest& request, const std::string& name)
{
    for (const auto& [key, value] : request.parameters) {
        if (key == name)
            return value;
    }
    return "(none)";
}

// A balance sheet in the service's two forms, with the nesting, the groups,
// the ids of an account and of its parent, and a name that needs quoting.
const char* const kSheetJson =
    R"({"Header":{"ReportName":"BalanceSheet","ReportBasis":"Accrual","StartPeriod":"2026-01-01",)"
    R"("EndPeriod":"2026-12-31"},"Columns":{"Column":[{"ColTitle":"","ColType":"Account"},)"
    R"({"ColTitle":"Total","ColType":"Money"}]},"Rows":{"Row":[)"
    R"({"Header":{"ColData":[{"value":"ASSETS"},{"value":""}]},"Rows":{"Row":[)"
    R"({"Header":{"ColData":[{"value":"Bank Accounts","id":"35"},{"value":""}]},"Rows":{"Row":[)"
    R"({"ColData":[{"value":"Checking \"Main\"","id":"1"},{"value":"100.50"}],"type":"Data"}]},)"
    R"("Summary":{"ColData":[{"value":"Total Bank Accounts"},{"value":"100.50"}]},"type":"Section",)"
    R"("group":"BankAccounts"}]},"Summary":{"ColData":[{"value":"TOTAL ASSETS"},{"value":"100.50"}]},)"
    R"("type":"Section","group":"TotalAssets"},)"
    R"({"Header":{"ColData":[{"value":"LIABILITIES AND EQUITY"},{"value":""}]},"Rows":{"Row":[)"
    R"({"ColData":[{"value":"Net Income"},{"value":"20.00"}],"type":"Data","group":"NetIncome"},)"
    R"({"ColData":[{"value":"Opening Balance Equity"},{"value":"80.50"}],"type":"Data"}]},)"
    R"("Summary":{"ColData":[{"value":"Total Liabilities and Equity"},{"value":"100.50"}]},)"
    R"("type":"Section","group":"TotalLiabilitiesAndEquity"}]}})";

const char* const kSheetXml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Report xmlns="http://schema.intuit.com/finance/v3">
  <Header>
    <ReportName>BalanceSheet</ReportName>
    <ReportBasis>Accrual</ReportBasis>
    <StartPeriod>2026-01-01</StartPeriod>
    <EndPeriod>2026-12-31</EndPeriod>
  </Header>
  <Columns>
    <Column><ColTitle/><ColType>Account</ColType></Column>
    <Column><ColTitle>Total</ColTitle><ColType>Money</ColType></Column>
  </Columns>
  <Rows>
    <Row type="Section" group="TotalAssets">
      <Header><ColData value="ASSETS"/><ColData value=""/></Header>
      <Rows>
        <Row type="Section" group="BankAccounts">
          <Header><ColData value="Bank Accounts" id="35"/><ColData value=""/></Header>
          <Rows>
            <Row type="Data"><ColData value="Checking &quot;Main&quot;" id="1"/><ColData value="100.50"/></Row>
          </Rows>
          <Summary><ColData value="Total Bank Accounts"/><ColData value="100.50"/></Summary>
        </Row>
      </Rows>
      <Summary><ColData value="TOTAL ASSETS"/><ColData value="100.50"/></Summary>
    </Row>
    <Row type="Section" group="TotalLiabilitiesAndEquity">
      <Header><ColData value="LIABILITIES AND EQUITY"/><ColData value=""/></Header>
      <Rows>
        <Row type="Data" group="NetIncome"><ColData value="Net Income"/><ColData value="20.00"/></Row>
        <Row type="Data"><ColData value="Opening Balance Equity"/><ColData value="80.50"/></Row>
      </Rows>
      <Summary><ColData value="Total Liabilities and Equity"/><ColData value="100.50"/></Summary>
    </Row>
  </Rows>
</Report>
)";

const char* const kSheetCsv = "\"Group 1\",\"Group 2\",\"\",\"Total\"\n"
                              "\"\",\"\",\"ASSETS\",\"\"\n"
                              "\"ASSETS\",\"\",\"Bank Accounts\",\"\"\n"
                              "\"ASSETS\",\"Bank Accounts\",\"Checking \"\"Main\"\"\",\"100.50\"\n"
                              "\"ASSETS\",\"Bank Accounts\",\"Total Bank Accounts\",\"100.50\"\n"
                              "\"ASSETS\",\"\",\"TOTAL ASSETS\",\"100.50\"\n"
                              "\"\",\"\",\"LIABILITIES AND EQUITY\",\"\"\n"
                              "\"LIABILITIES AND EQUITY\",\"\",\"Net Income\",\"20.00\"\n"
                              "\"LIABILITIES AND EQUITY\",\"\",\"Opening Balance Equity\",\"80.50\"\n"
                              "\"LIABILITIES AND EQUITY\",\"\",\"Total Liabilities and Equity\",\"100.50\"\n";

// A trial balance and a profit and loss whose figures the cases set.
std::string TrialBalance(const std::string& debits, const std::string& credits)
{
    return R"({"Header":{"ReportName":"TrialBalance","ReportBasis":"Cash"},"Columns":{"Column":[)"
           R"({"ColTitle":""},{"ColTitle":"Debit"},{"ColTitle":"Credit"}]},"Rows":{"Row":[)"
           R"({"ColData":[{"value":"Checking"},{"value":"100.50"},{"value":""}],"type":"Data"},)"
           R"({"ColData":[{"value":"Equity"},{"value":""},{"value":"100.50"}],"type":"Data"},)"
           R"({"Summary":{"ColData":[{"value":"TOTAL"},{"value":")" +
           debits + R"("},{"value":")" + credits + R"("}]},"type":"Section","group":"GrandTotal"}]}})";
}

std::string ProfitAndLoss(const std::string& netIncome)
{
    return R"({"Header":{"ReportName":"ProfitAndLoss","ReportBasis":"Cash"},"Columns":{"Column":[)"
           R"({"ColTitle":""},{"ColTitle":"Total"}]},"Rows":{"Row":[{"Summary":{"ColData":[)"
           R"({"value":"Gross Profit"},{"value":"0.00"}]},"type":"Section","group":"GrossProfit"},)"
           R"({"Summary":{"ColData":[{"value":"Net Income"},{"value":")" +
           netIncome + R"("}]},"type":"Section","group":"NetIncome"}]}})";
}

ReportTable Read(const std::string& text)
{
    ReportTable table;
    wxString error;
    EXPECT_TRUE(ReadReportText(text, table, error)) << error;
    return table;
}

} // namespace

TEST(ReportRequests, EveryReportAsOfTheBackupsDateAndTheLedgerInSpansOfSixMonths)
{
    struct Case {
        const char* backup;
        const char* first; // "" for not known
        int fiscalMonth;
        const char* yearStart;
        std::vector<std::pair<std::string, std::string>> spans;
    };
    const Case cases[] = {
        {"2027-01-03", "2026-01-15", 1, "2027-01-01", {{"2026-01-15", "2026-07-14"}, {"2026-07-15", "2027-01-03"}}},
        // A fiscal year that begins in April; a span that ends on the day.
        {"2027-01-14", "2026-01-15", 4, "2026-04-01", {{"2026-01-15", "2026-07-14"}, {"2026-07-15", "2027-01-14"}}},
        {"2026-03-31", "2026-03-31", 12, "2025-12-01", {{"2026-03-31", "2026-03-31"}}},
        // Not known: the fiscal year; a start after the day: the day alone.
        {"2026-06-30", "", 7, "2025-07-01", {{"2025-07-01", "2025-12-31"}, {"2026-01-01", "2026-06-30"}}},
        {"2026-06-30", "2026-08-01", 1, "2026-01-01", {{"2026-06-30", "2026-06-30"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.backup) + " from " + c.first);
        ReportDates dates;
        dates.backupDate = Day(c.backup);
        dates.backupDate.SetHour(23);
        if (*c.first)
            dates.firstDate = Day(c.first);
        dates.fiscalStartMonth = c.fiscalMonth;
        const std::vector<ReportRequest> list = BackupReports(dates);
        ASSERT_EQ(list.size(), 8 + c.spans.size());

        size_t span = 0;
        for (const ReportRequest& request : list) {
            if (request.report == "GeneralLedger") {
                ASSERT_LT(span, c.spans.size());
                EXPECT_EQ(request.span, static_cast<int>(span + 1));
                EXPECT_EQ(Parameter(request, "start_date"), c.spans[span].first);
                EXPECT_EQ(Parameter(request, "end_date"), c.spans[span].second);
                EXPECT_EQ(Parameter(request, "accounting_method"), "Accrual");
                EXPECT_EQ(Parameter(request, "account_type"),
                          "Bank,AccountsReceivable,OtherCurrentAsset,FixedAsset,OtherAsset,AccountsPayable,"
                          "CreditCard,OtherCurrentLiability,LongTermLiability,Equity,Income,CostOfGoodsSold,"
                          "Expense,OtherIncome,OtherExpense");
                ++span;
            } else if (request.report == "AgedReceivables" || request.report == "AgedPayables") {
                EXPECT_TRUE(request.basis.empty());
                EXPECT_EQ(request.parameters,
                          (std::vector<std::pair<std::string, std::string>>{{"report_date", c.backup}}));
            } else {
                EXPECT_EQ(Parameter(request, "start_date"), c.yearStart);
                EXPECT_EQ(Parameter(request, "end_date"), c.backup);
                EXPECT_EQ(Parameter(request, "accounting_method"), request.basis);
            }
        }
        EXPECT_EQ(span, c.spans.size());
    }
}

TEST(ReportRequests, FileNamesFollowTheBackupsPattern)
{
    ReportDates dates;
    dates.backupDate = Day("2027-01-03");
    dates.firstDate = Day("2026-01-15");
    const std::vector<ReportRequest> list = BackupReports(dates);
    std::vector<wxString> names;
    for (const ReportRequest& request : list)
        names.push_back(ReportFileName("Acme_Ltd", request, "2027-01-03-191500"));
    const std::vector<wxString> expected = {
        "Acme_Ltd-Report-TrialBalance-Accrual-2027-01-03-191500",
        "Acme_Ltd-Report-TrialBalance-Cash-2027-01-03-191500",
        "Acme_Ltd-Report-BalanceSheet-Accrual-2027-01-03-191500",
        "Acme_Ltd-Report-BalanceSheet-Cash-2027-01-03-191500",
        "Acme_Ltd-Report-ProfitAndLoss-Accrual-2027-01-03-191500",
        "Acme_Ltd-Report-ProfitAndLoss-Cash-2027-01-03-191500",
        "Acme_Ltd-Report-GeneralLedger-Accrual-2027-01-03-191500-1",
        "Acme_Ltd-Report-GeneralLedger-Accrual-2027-01-03-191500-2",
        "Acme_Ltd-Report-AgedReceivables-2027-01-03-191500",
        "Acme_Ltd-Report-AgedPayables-2027-01-03-191500",
    };
    EXPECT_EQ(names, expected);
    // The query string encodes what the manifest shows plainly.
    EXPECT_EQ(ReportQueryString(list[6]), "start_date=2026-01-15&end_date=2026-07-14&accounting_method=Accrual&"
                                          "account_type=Bank%2CAccountsReceivable%2COtherCurrentAsset%2CFixedAsset%"
                                          "2COtherAsset%2CAccountsPayable%2CCreditCard%2COtherCurrentLiability%"
                                          "2CLongTermLiability%2CEquity%2CIncome%2CCostOfGoodsSold%2CExpense%"
                                          "2COtherIncome%2COtherExpense");
    EXPECT_EQ(ReportParametersText(list[0]), "start_date=2027-01-01&end_date=2027-01-03&accounting_method=Accrual");
}

TEST(ReportTable, BothFormsReadAsOneTableAndItsCsv)
{
    for (const char* text : {kSheetJson, kSheetXml}) {
        SCOPED_TRACE(text[0] == '{' ? "JSON" : "XML");
        const ReportTable table = Read(text);
        EXPECT_EQ(table.name, "BalanceSheet");
        EXPECT_EQ(table.basis, "Accrual");
        EXPECT_EQ(table.startPeriod, "2026-01-01");
        EXPECT_EQ(table.endPeriod, "2026-12-31");
        EXPECT_EQ(table.columns, (std::vector<wxString>{"", "Total"}));
        ASSERT_EQ(table.rows.size(), 9u);
        EXPECT_EQ(table.rows[2].kind, ReportRow::Kind::Data);
        EXPECT_EQ(table.rows[3].kind, ReportRow::Kind::Summary);
        EXPECT_EQ(table.rows[3].group, "BankAccounts");
        EXPECT_EQ(table.rows[6].group, "NetIncome");
        EXPECT_EQ(table.rows[5].kind, ReportRow::Kind::Header);
        // The ids: the parent account's on its header, the account's on its
        // row; the rows of the parent's section and its total name the parent.
        const std::vector<std::pair<wxString, wxString>> ids = {{"", ""}, {"35", ""}, {"1", "35"}, {"", "35"}, {"", ""},
                                                                {"", ""}, {"", ""},   {"", ""},    {"", ""}};
        for (size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(table.rows[i].id, ids[i].first) << i;
            EXPECT_EQ(table.rows[i].sectionId, ids[i].second) << i;
        }
        EXPECT_EQ(ReportCsvText(table), kSheetCsv);
        EXPECT_EQ(table.AmountColumns(), (std::vector<bool>{false, true}));
    }
}

// Sections nest as deep as a chart of accounts could, and no deeper.
TEST(ReportTable, SectionsNestedBeyondAnyChartOfAccountsAreRefused)
{
    const struct {
        int depth;
        bool read;
    } cases[] = {{200, true}, {300, false}};
    for (const auto& c : cases) {
        std::string json = R"({"Header":{"ReportName":"BalanceSheet"},"Columns":{"Column":[]},"Rows":)";
        std::string xml = "<Report><Header/><Columns/><Rows>";
        for (int level = 0; level < c.depth; ++level) {
            json += R"({"Row":[{"Header":{"ColData":[{"value":"Section"}]},"Rows":)";
            xml += R"(<Row><Header><ColData value="Section"/></Header><Rows>)";
        }
        json += "{}";
        for (int level = 0; level < c.depth; ++level) {
            json += "}]}";
            xml += "</Rows></Row>";
        }
        json += "}";
        xml += "</Rows></Report>";
        for (const std::string& text : {json, xml}) {
            SCOPED_TRACE(std::to_string(c.depth) + (text[0] == '{' ? " JSON" : " XML"));
            ReportTable table;
            wxString error;
            EXPECT_EQ(ReadReportText(text, table, error), c.read) << error;
            if (c.read) // the innermost header lies in the section around it
                EXPECT_EQ(table.Depth(), static_cast<size_t>(c.depth - 1));
            else
                EXPECT_EQ(error, "is damaged: its rows nest too deeply");
        }
    }
}

TEST(ReportTable, WhatIsNoReportIsRefused)
{
    const char* const cases[] = {
        "", "plain text", "{\"QueryResponse\":{}}", "{\"Header\":", "<IntuitResponse/>", "<Report><Rows>"};
    for (const char* text : cases) {
        ReportTable table;
        wxString error;
        EXPECT_FALSE(ReadReportText(text, table, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(BooksChecks, EachFailureNamesTheReportAndTheTwoFigures)
{
    struct Case {
        std::string trialBalance, sheet, profitAndLoss;
        std::vector<wxString> problems;
    };
    std::string sheet = kSheetJson;
    std::string uneven = sheet;
    uneven.replace(uneven.find("\"80.50\""), 7, "\"80.05\"");
    uneven.replace(uneven.rfind("\"100.50\""), 8, "\"100.05\"");
    const Case cases[] = {
        {TrialBalance("100.50", "100.50"), sheet, ProfitAndLoss("20.00"), {}},
        {TrialBalance("100.50", "100.5"), sheet, ProfitAndLoss("20"), {}},
        {TrialBalance("100.50", "99.50"),
         sheet,
         ProfitAndLoss("20.00"),
         {"TrialBalance (Cash): debits 100.50 do not equal credits 99.50"}},
        {TrialBalance("100.50", "100.50"),
         uneven,
         ProfitAndLoss("-20.00"),
         {"BalanceSheet (Cash): total assets 100.50 do not equal total liabilities and equity 100.05",
          "ProfitAndLoss (Cash): net income -20.00 does not equal the balance sheet's net income 20.00"}},
        {TrialBalance("1,00.50", "100.50"),
         sheet,
         ProfitAndLoss("20.00"),
         {"TrialBalance (Cash): a figure is no amount: debits 1,00.50, credits 100.50"}},
    };
    for (const Case& c : cases) {
        const ReportTable trial = Read(c.trialBalance), balance = Read(c.sheet), profit = Read(c.profitAndLoss);
        BooksOfBasis books;
        books.basis = "Cash";
        books.trialBalance = &trial;
        books.balanceSheet = &balance;
        books.profitAndLoss = &profit;
        EXPECT_EQ(CheckBooks(books), c.problems);
    }
    // Without its balance sheet, a profit and loss has nothing to agree with.
    const ReportTable profit = Read(ProfitAndLoss("5.00"));
    BooksOfBasis alone;
    alone.basis = "Accrual";
    alone.profitAndLoss = &profit;
    EXPECT_TRUE(CheckBooks(alone).empty());
}

TEST(BooksChecks, AmountsAreReadExactly)
{
    struct Case {
        const char* text;
        bool ok;
        std::int64_t millionths;
        const char* again;
    };
    const Case cases[] = {
        {"", true, 0, "0.00"},
        {"4151.74", true, 4151740000, "4151.74"},
        {"-30.50", true, -30500000, "-30.50"},
        {"123456789.87", true, 123456789870000, "123456789.87"},
        {"0.125", true, 125000, "0.125"},
        {"75", true, 75000000, "75.00"},
        {"1.0000001", false, 0, nullptr},
        {"12a", false, 0, nullptr},
        {"-", false, 0, nullptr},
        {"1.2.3", false, 0, nullptr},
        {"99999999999999999999", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        std::int64_t value = -1;
        EXPECT_EQ(ParseAmount(c.text, value), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(value, c.millionths) << c.text;
        EXPECT_EQ(AmountText(value), c.again);
    }
}

TEST(RunReports, ChosenInReadingOrderFromTheFormThatKeepsTheirSections)
{
    RunManifest run;
    const auto add = [&](const char* report, const char* basis, int span, const char* format,
                         const char* parameters = "") {
        ManifestReport file;
        file.report = report;
        file.basis = basis;
        file.span = span;
        file.format = format;
        file.parameters = parameters;
        file.name = wxString::Format("%s-%s-%d.%s", report, basis, span, format);
        run.reports.push_back(file);
    };
    // As a run in CSV and XML writes them, in another order.
    add("AgedPayables", "", 0, "csv");
    add("GeneralLedger", "Accrual", 2, "xml", "start_date=2026-07-01&end_date=2026-12-02");
    add("GeneralLedger", "Accrual", 1, "xml", "start_date=2026-01-01&end_date=2026-06-30");
    add("TrialBalance", "Cash", 0, "csv");
    add("TrialBalance", "Cash", 0, "json");
    add("TrialBalance", "Accrual", 0, "csv");
    add("TrialBalance", "Accrual", 0, "xml");
    add("TrialBalance", "Accrual", 0, "json");
    add("ProfitAndLoss", "Accrual", 0, "xml");
    struct Expected {
        const char* title;
        const char* format;
        bool readable;
    };
    const Expected expected[] = {
        {"Trial balance (accrual)", "json", true},
        {"Trial balance (cash)", "json", true},
        {"Profit and loss (accrual)", "xml", true},
        {"General ledger (accrual), 2026-01-01 to 2026-06-30", "xml", true},
        {"General ledger (accrual), 2026-07-01 to 2026-12-02", "xml", true},
        {"Aged payables", "csv", false},
    };
    const std::vector<RunReportChoice> choices = RunReportChoices(run);
    ASSERT_EQ(choices.size(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < choices.size(); ++i) {
        EXPECT_EQ(choices[i].title, expected[i].title);
        EXPECT_EQ(choices[i].file.format, expected[i].format) << expected[i].title;
        EXPECT_EQ(choices[i].readable, expected[i].readable) << expected[i].title;
    }
    EXPECT_TRUE(RunReportChoices(RunManifest()).empty());
}

TEST(RunReports, AFailedChecksLineNamesItsReport)
{
    const std::vector<wxString> problems = {
        "TrialBalance (Cash): debits 100.50 do not equal credits 99.50",
        "BalanceSheet (Accrual): Acme-Report-BalanceSheet-Accrual-2026-12-02-020000.json is damaged: no JSON",
        "TrialBalance (Cash): a figure is no amount: debits 1,00.50, credits 100.50"};
    EXPECT_EQ(FailedReport(problems[1]), "BalanceSheet (Accrual)");
    EXPECT_EQ(FailuresOf(problems, "TrialBalance", "Cash"), (std::vector<wxString>{problems[0], problems[2]}));
    EXPECT_TRUE(FailuresOf(problems, "TrialBalance", "Accrual").empty());
}

TEST(RunTimings, ReportsAreShownApartWhenTaken)
{
    RunTimings::Figures figures{10.84, 3.6, 5.2, 1.0, 0.94, 40};
    figures.reports = 2.14;
    figures.reportRequests = 12;
    EXPECT_EQ(DescribeRunTimes(figures), "Time: 10.8 s: pauses 3.6 s, waiting for the service 5.2 s (40 requests), "
                                         "local work 1.0 s (CPU 0.9 s). Of that, reports 2.1 s (12 requests).");
}

TEST(ClosedPeriodBalances, MovedBalancesAreAClosedPeriodChangeListedFirst)
{
    compare::Comparison comparison;
    comparison.older.manifestPath = "old.json";
    comparison.newer.manifestPath = "new.json";
    comparison.older.status = comparison.newer.status = "complete";
    comparison.closingDate = "2022-12-31";
    comparison.summary.push_back({"Bill", 0, 0, 0, 0});
    EXPECT_FALSE(comparison.AnyChange());
    comparison.movedBalances = {{"2022-01-01", "2022-12-31", "Accounts Payable (A/P)", "", "100.00", "110.00"},
                                {"2022-01-01", "2022-12-31", "Savings", "2", "-100.00", "-110.00"}};
    EXPECT_TRUE(comparison.AnyChange());
    EXPECT_TRUE(comparison.AnyClosedPeriod());

    const std::string text = compare::ComparisonText(comparison);
    const std::string moved = "Closed-period balances that moved (from the general ledgers):\n"
                              "  2022-01-01 to 2022-12-31:\n"
                              "    Accounts Payable (A/P): 100.00 -> 110.00\n"
                              "    Savings (2): -100.00 -> -110.00\n\n";
    EXPECT_NE(text.find("Closing date: 2022-12-31\n\n" + moved + "Entity type"), std::string::npos) << text;
    EXPECT_NE(compare::ComparisonJson(comparison)
                  .find("\"closedPeriodBalances\":[{\"periodStart\":\"2022-01-01\",\"periodEnd\":\"2022-12-31\","
                        "\"account\":\"Accounts Payable (A/P)\",\"accountId\":null,\"old\":\"100.00\",\"new\":"
                        "\"110.00\"}"),
              std::string::npos);
}
