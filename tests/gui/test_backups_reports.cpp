// The Backups window with reports: a backup's reports read as tables of
// their rows, a failed books check in the Status column and in the reports
// view with its two figures, and an incremental backup whose chain is
// broken or whose base is damaged.
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "gui/GuiTestSupport.h"
#include "support/BackupFixture.h"
#include "support/TempDir.h"
#include "ui/BackupsFrame.h"
#include "ui/ReportRowsList.h"
#include "ui/ReportsFrame.h"
#include "ui/MainFrame.h"

namespace {

std::string TrialBalance(const std::string& credits)
{
    return R"({"Header":{"ReportName":"TrialBalance","ReportBasis":"Accrual","StartPeriod":"2026-01-01",)"
           R"("EndPeriod":"2026-12-02"},"Columns":{"Column":[)"
           R"({"ColTitle":"","ColType":"Account"},{"ColTitle":"Debit","ColType":"Money"},)"
           R"({"ColTitle":"Credit","ColType":"Money"}]},"Rows":{"Row":[)"
           R"({"ColData":[{"value":"Checking","id":"35"},{"value":"100.50"},{"value":""}],"type":"Data"},)"
           R"({"ColData":[{"value":"Opening Balance Equity","id":"3"},{"value":""},{"value":"80.50"}],"type":"Data"},)"
           R"({"ColData":[{"value":"Sales","id":"79"},{"value":""},{"value":"20.00"}],"type":"Data"},)"
           R"({"Summary":{"ColData":[{"value":"TOTAL"},{"value":"100.50"},{"value":")" +
           credits + R"("}]},"type":"Section","group":"GrandTotal"}]}})";
}

const char* const kBalanceSheet =
    R"({"Header":{"ReportName":"BalanceSheet","ReportBasis":"Accrual","StartPeriod":"2026-01-01",)"
    R"("EndPeriod":"2026-12-02"},"Columns":{"Column":[{"ColTitle":"","ColType":"Account"},)"
    R"({"ColTitle":"Total","ColType":"Money"}]},"Rows":{"Row":[)"
    R"({"Header":{"ColData":[{"value":"ASSETS"},{"value":""}]},"Rows":{"Row":[)"
    R"({"Header":{"ColData":[{"value":"Bank Accounts"},{"value":""}]},"Rows":{"Row":[)"
    R"({"ColData":[{"value":"Checking","id":"35"},{"value":"100.50"}],"type":"Data"}]},)"
    R"("Summary":{"ColData":[{"value":"Total Bank Accounts"},{"value":"100.50"}]},"type":"Section",)"
    R"("group":"BankAccounts"}]},"Summary":{"ColData":[{"value":"TOTAL ASSETS"},{"value":"100.50"}]},)"
    R"("type":"Section","group":"TotalAssets"},)"
    R"({"Header":{"ColData":[{"value":"LIABILITIES AND EQUITY"},{"value":""}]},"Rows":{"Row":[)"
    R"({"ColData":[{"value":"Opening Balance Equity"},{"value":"80.50"}],"type":"Data"},)"
    R"({"ColData":[{"value":"Net Income"},{"value":"20.00"}],"type":"Data","group":"NetIncome"}]},)"
    R"("Summary":{"ColData":[{"value":"Total Liabilities and Equity"},{"value":"100.50"}]},)"
    R"("type":"Section","group":"TotalLiabilitiesAndEquity"}]}})";

const char* const kProfitAndLoss =
    R"({"Header":{"ReportName":"ProfitAndLoss","ReportBasis":"Accrual","StartPeriod":"2026-01-01",)"
    R"("EndPeriod":"2026-12-02"},"Columns":{"Column":[{"ColTitle":""},{"ColTitle":"Total"}]},"Rows":{"Row":[)"
    R"({"Header":{"ColData":[{"value":"Income"},{"value":""}]},"Rows":{"Row":[)"
    R"({"ColData":[{"value":"Sales","id":"79"},{"value":"20.00"}],"type":"Data"}]},)"
    R"("Summary":{"ColData":[{"value":"Total Income"},{"value":"20.00"}]},"type":"Section","group":"Income"},)"
    R"({"Summary":{"ColData":[{"value":"Net Income"},{"value":"20.00"}]},"type":"Section","group":"NetIncome"}]}})";

// Columns of text and of amounts; the sections are the accounts.
const char* const kLedger =
    R"({"Header":{"ReportName":"GeneralLedger","ReportBasis":"Accrual","StartPeriod":"2026-01-01",)"
    R"("EndPeriod":"2026-06-30"},"Columns":{"Column":[{"ColTitle":"Date","ColType":"tx_date"},)"
    R"({"ColTitle":"Transaction Type","ColType":"txn_type"},{"ColTitle":"Amount","ColType":"subt_nat_amount"}]},)"
    R"("Rows":{"Row":[{"Header":{"ColData":[{"value":"Checking","id":"35"},{"value":""},{"value":""}]},)"
    R"("Rows":{"Row":[{"ColData":[{"value":"2026-02-03"},{"value":"Deposit","id":"12"},{"value":"100.50"}],)"
    R"("type":"Data"}]},"Summary":{"ColData":[{"value":"Total for Checking"},{"value":""},{"value":"100.50"}]},)"
    R"("type":"Section"}]}})";

const char* const kAgedReceivables =
    R"({"Header":{"ReportName":"AgedReceivables","EndPeriod":"2026-12-02"},"Columns":{"Column":[)"
    R"({"ColTitle":""},{"ColTitle":"Current"},{"ColTitle":"Total"}]},"Rows":{"Row":[)"
    R"({"ColData":[{"value":"Flour & Co","id":"7"},{"value":"175.00"},{"value":"175.00"}]},)"
    R"({"Summary":{"ColData":[{"value":"TOTAL"},{"value":"175.00"},{"value":"175.00"}]},"type":"Section",)"
    R"("group":"GrandTotal"}]}})";

FixtureRun BooksRun(const std::string& stamp, const std::string& started)
{
    FixtureRun run;
    run.stamp = stamp;
    run.started = started;
    run.pages.push_back(
        {"CompanyInfo", JsonReadPage("CompanyInfo", "{\"Id\":\"1\",\"CompanyName\":\"Fixture Books\"}"), 0});
    run.pages.push_back(
        {"Customer", JsonQueryPage("Customer", {"{\"Id\":\"7\",\"DisplayName\":\"Flour & Co\",\"Active\":true}"})});
    return run;
}

FixtureRun WithReports(FixtureRun run, const std::string& trialBalance, const std::string& balanceSheet = kBalanceSheet)
{
    const std::string year = "start_date=2026-01-01&end_date=2026-12-02&accounting_method=Accrual";
    run.reports = {{"TrialBalance", "Accrual", 0, year, trialBalance},
                   {"BalanceSheet", "Accrual", 0, year, balanceSheet},
                   {"ProfitAndLoss", "Accrual", 0, year, kProfitAndLoss},
                   {"GeneralLedger", "Accrual", 1, "start_date=2026-01-01&end_date=2026-06-30", kLedger},
                   {"AgedReceivables", "", 0, "report_date=2026-12-02", kAgedReceivables}};
    return run;
}

BackupsFrame* OpenChecked(MainFrame* main, const wxString& folder)
{
    auto* backups = new BackupsFrame(main, folder);
    backups->Show();
    EXPECT_TRUE(WaitUntil([&] { return backups->ChecksDone(); }, 20));
    return backups;
}

wxString Status(BackupsFrame* backups, int row)
{
    return backups->Runs()->GetItemText(row, BackupsFrame::kStatusColumn);
}

ReportsFrame* ReportsShown(BackupsFrame* backups)
{
    ReportsFrame* view = nullptr;
    WaitUntil(
        [&] {
            view = wxDynamicCast(wxWindow::FindWindowByName("backupReports", backups), ReportsFrame);
            return view && !view->Reading();
        },
        20);
    return view;
}

void ChooseAndWait(ReportsFrame* view, int index)
{
    view->Choose(index);
    EXPECT_TRUE(WaitUntil([&] { return !view->Reading(); }, 20));
}

// A label's text as one line, however it was wrapped.
wxString OneLine(wxString text)
{
    text.Replace("\n", " ");
    return text;
}

} // namespace

TEST(BackupsReports, AReportIsShownAsItsRowsWithTheTotalsMarked)
{
    TempDir folder;
    WriteFixtureRun(folder.Path(),
                    WithReports(BooksRun("2026-12-02-020000", "2026-12-02T02:00:00+00:00"), TrialBalance("100.50")));
    WriteFixtureRun(folder.Path(), BooksRun("2026-12-01-020000", "2026-12-01T02:00:00+00:00"));

    TestMainFrame main;
    BackupsFrame* backups = OpenChecked(main.get(), folder.Path());
    ASSERT_EQ(backups->Runs()->GetItemCount(), 2);
    EXPECT_EQ(Status(backups, 0), "complete");
    backups->Select({0});
    PressRealKey(wxWindow::FindWindowByName("reports", backups), WXK_SPACE);
    ReportsFrame* view = ReportsShown(backups);
    ASSERT_NE(view, nullptr);

    wxChoice* choice = view->Choice();
    ASSERT_EQ(choice->GetCount(), 5u);
    const char* const titles[] = {"Trial balance (accrual)", "Balance sheet (accrual)", "Profit and loss (accrual)",
                                  "General ledger (accrual), 2026-01-01 to 2026-06-30", "Aged receivables"};
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(choice->GetString(i), titles[i]);
    EXPECT_EQ(choice->GetSelection(), 0);
    ReportRowsList* rows = view->Rows();
    ASSERT_EQ(rows->GetItemCount(), 4);
    EXPECT_EQ(rows->GetItemText(3, 0), "TOTAL");
    EXPECT_EQ(rows->GetItemText(3, 2), "100.50");
    EXPECT_TRUE(rows->IsTotalLine(3));
    EXPECT_FALSE(rows->IsTotalLine(0));
    EXPECT_TRUE(rows->IsRightAligned(1));
    EXPECT_EQ(view->BooksCheck(), "");

    // Each line indented by its sections; a total level with its heading.
    ChooseAndWait(view, 1);
    EXPECT_EQ(view->Info(), "Balance sheet, accrual basis, 2026-01-01 to 2026-12-02\n"
                            "from Fixture_Books-Report-BalanceSheet-Accrual-2026-12-02-020000.json");
    const char* const lines[][2] = {{"ASSETS", ""},
                                    {"    Bank Accounts", ""},
                                    {"        Checking", "100.50"},
                                    {"    Total Bank Accounts", "100.50"},
                                    {"TOTAL ASSETS", "100.50"},
                                    {"LIABILITIES AND EQUITY", ""},
                                    {"    Opening Balance Equity", "80.50"},
                                    {"    Net Income", "20.00"},
                                    {"Total Liabilities and Equity", "100.50"}};
    ASSERT_EQ(rows->GetItemCount(), 9);
    for (long i = 0; i < 9; ++i) {
        EXPECT_EQ(rows->GetItemText(i, 0), lines[i][0]) << i;
        EXPECT_EQ(rows->GetItemText(i, 1), lines[i][1]) << i;
        EXPECT_EQ(rows->IsTotalLine(i), i == 3 || i == 4 || i == 8) << i;
    }
    SaveScreenshot(view, "backups-reports-balance-sheet");

    // The ledger: text columns stay left, the amounts go right.
    ChooseAndWait(view, 3);
    ASSERT_EQ(rows->GetItemCount(), 3);
    EXPECT_EQ(rows->GetItemText(1, 0), "    2026-02-03");
    EXPECT_EQ(rows->GetItemText(1, 1), "Deposit");
    EXPECT_FALSE(rows->IsRightAligned(1));
    EXPECT_TRUE(rows->IsRightAligned(2));
    ChooseAndWait(view, 4);
    EXPECT_EQ(view->Info().BeforeFirst(','), "Aged receivables");
    EXPECT_EQ(rows->GetItemText(0, 0), "Flour & Co");

    // A run that took no reports says so.
    backups->Select({1});
    MessageBoxSeen seen;
    wxTEST_DIALOG(PressNamed(backups, "reports"), ExpectMessageBox(wxID_OK, &seen));
    EXPECT_TRUE(seen.message.StartsWith("This backup holds no reports")) << seen.message;
    backups->Destroy();
    PumpEvents();
}

TEST(BackupsReports, TheRunsMenuOpensItsReports)
{
    TempDir folder;
    WriteFixtureRun(folder.Path(),
                    WithReports(BooksRun("2026-12-02-020000", "2026-12-02T02:00:00+00:00"), TrialBalance("100.50")));
    TestMainFrame main;
    BackupsFrame* backups = OpenChecked(main.get(), folder.Path());
    wxListCtrl* runs = backups->Runs();
    ASSERT_EQ(runs->GetItemCount(), 1);
    wxRect rect;
    ASSERT_TRUE(runs->GetItemRect(0, rect));
    const wxPoint row = runs->ClientToScreen(wxPoint(rect.GetLeft() + 40, rect.GetTop() + rect.GetHeight() / 2));
    // Once the menu is up, its first command is chosen by the keyboard.
    wxTimer choose;
    choose.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        wxUIActionSimulator keys;
        keys.Char(WXK_DOWN);
        keys.Char(WXK_RETURN);
    });
    choose.StartOnce(500);
    backups->Raise();
    wxUIActionSimulator mouse;
    mouse.MouseMove(row);
    PumpEvents();
    mouse.MouseClick(wxMOUSE_BTN_RIGHT);
    ReportsFrame* view = ReportsShown(backups);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Rows()->GetItemText(3, 0), "TOTAL");
    backups->Destroy();
    PumpEvents();
}

TEST(BackupsReports, AFailedBooksCheckIsMarkedWithItsTwoFigures)
{
    struct Case {
        const char* name;
        std::string trialBalance, balanceSheet;
        bool changedAfter; // the trial balance's file changed once the run was written
        const char* status;
        int report; // the one looked at
        const char* booksCheck;
        const char* info; // how its line above the table begins
        bool warning;
    };
    const Case cases[] = {
        {"failed-check", TrialBalance("99.50"), kBalanceSheet, false, "books do not balance: TrialBalance (Accrual)", 0,
         "Books check failed: debits 100.50 do not equal credits 99.50", "Trial balance, accrual basis", false},
        {"unreadable", TrialBalance("100.50"), "{\"Header\":", false, "books do not balance: BalanceSheet (Accrual)", 1,
         "", "The report file Fixture_Books-Report-BalanceSheet-Accrual-2026-12-02-020000.json is damaged", false},
        {"changed", TrialBalance("100.50"), kBalanceSheet, true, "damaged", 0, "", "Trial balance, accrual basis",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        WriteFixtureRun(folder.Path(), WithReports(BooksRun("2026-12-02-020000", "2026-12-02T02:00:00+00:00"),
                                                   c.trialBalance, c.balanceSheet));
        if (c.changedAfter) {
            wxFFile file(folder.File("Fixture_Books-Report-TrialBalance-Accrual-2026-12-02-020000.json"), "ab");
            ASSERT_TRUE(file.IsOpened());
            file.Write(wxString(" "));
        }
        TestMainFrame main;
        BackupsFrame* backups = OpenChecked(main.get(), folder.Path());
        ASSERT_EQ(backups->Runs()->GetItemCount(), 1);
        EXPECT_EQ(Status(backups, 0), c.status);
        backups->Select({0});
        if (c.report == 0 && !c.changedAfter) {
            // The pointer rests on the list, so no tooltip covers the picture.
            const wxRect list = backups->Runs()->GetScreenRect();
            wxUIActionSimulator().MouseMove(list.GetLeft() + list.GetWidth() / 2, list.GetBottom() - 20);
            SaveScreenshot(backups, "backups-window-books-check");
        }
        PressRealKey(wxWindow::FindWindowByName("reports", backups), WXK_SPACE);
        ReportsFrame* view = ReportsShown(backups);
        ASSERT_NE(view, nullptr);
        ChooseAndWait(view, c.report);
        EXPECT_TRUE(OneLine(view->BooksCheck()).StartsWith(c.booksCheck)) << view->BooksCheck();
        EXPECT_EQ(view->BooksCheck().empty(), std::string(c.booksCheck).empty());
        EXPECT_TRUE(OneLine(view->Info()).StartsWith(c.info)) << view->Info();
        EXPECT_EQ(OneLine(view->Warning()).Contains("has changed since the backup wrote it"), c.warning)
            << view->Warning();
        // The report a failed check names is marked in the list too.
        EXPECT_EQ(view->Choice()->GetString(c.report).EndsWith(" - books check failed"),
                  wxString(c.status).StartsWith("books do not balance"));
        if (c.report == 0 && !c.changedAfter) {
            // The figures stay readable beside the failure.
            EXPECT_EQ(view->Rows()->GetItemText(3, 2), "99.50");
        }
        SaveScreenshot(view, wxString("backups-reports-") + c.name);
        backups->Destroy();
        PumpEvents();
    }
}

TEST(BackupsReports, AnIncrementalBackupShowsItsBrokenChainOrDamagedBase)
{
    enum class Harm { None, BaseDamaged, BaseMissing, BaseChanged };
    struct Case {
        const char* name;
        Harm harm;
        int rows;
        const char* incremental; // its status
        const char* full;        // the full backup's, when listed
    };
    const Case cases[] = {
        {"intact", Harm::None, 2, "complete", "complete"},
        {"base damaged", Harm::BaseDamaged, 2, "damaged: its base is damaged", "damaged"},
        {"base missing", Harm::BaseMissing, 1, "damaged: its base is missing", ""},
        {"base changed", Harm::BaseChanged, 2, "damaged: its chain is broken", "complete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const wxString base =
            WriteFixtureRun(folder.Path(), BooksRun("2026-12-01-020000", "2026-12-01T02:00:00+00:00"));
        FixtureRun changes = BooksRun("2026-12-02-020000", "2026-12-02T02:00:00+00:00");
        changes.baseManifest = base.utf8_string();
        WriteFixtureRun(folder.Path(), changes);
        if (c.harm == Harm::BaseDamaged) {
            wxFFile file(folder.File("Fixture_Books-Customer-2026-12-01-020000.json"), "ab");
            ASSERT_TRUE(file.IsOpened());
            file.Write(wxString(" "));
        } else if (c.harm == Harm::BaseMissing) {
            ASSERT_TRUE(wxRemoveFile(base));
        } else if (c.harm == Harm::BaseChanged) {
            // Still a whole manifest, but no longer the one the chain names.
            wxFFile file(base, "ab");
            ASSERT_TRUE(file.IsOpened());
            file.Write(wxString("\n"));
        }
        TestMainFrame main;
        BackupsFrame* backups = OpenChecked(main.get(), folder.Path());
        ASSERT_EQ(backups->Runs()->GetItemCount(), c.rows);
        EXPECT_EQ(Status(backups, 0), c.incremental);
        if (c.rows > 1) {
            EXPECT_EQ(Status(backups, 1), c.full);
        }
        if (c.harm == Harm::BaseDamaged) {
            SaveScreenshot(backups, "backups-window-chain");
            // Enter on the run tells what verify tells of it.
            wxListCtrl* runs = backups->Runs();
            runs->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            MessageBoxSeen seen;
            wxTEST_DIALOG(PressRealKey(runs, WXK_RETURN), ExpectMessageBox(wxID_OK, &seen));
            EXPECT_TRUE(seen.message.Contains(
                "chain: builds on Fixture_Books-Manifest-2026-12-01-020000.json, which is damaged"))
                << seen.message;
        }
        backups->Destroy();
        PumpEvents();
    }
}
