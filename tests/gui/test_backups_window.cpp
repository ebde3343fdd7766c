// The Backups window: the runs of a folder checked in the background, two of
// them compared, and the comparison read, searched and saved.
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/srchctrl.h>

#include "gui/GuiTestSupport.h"
#include "support/BackupFixture.h"
#include "support/TempDir.h"
#include "ui/BackupsFrame.h"
#include "ui/ComparisonFrame.h"
#include "ui/MainFrame.h"

namespace {

const char* const kInvoiceBefore =
    "{\"Id\":\"130\",\"SyncToken\":\"2\",\"DocNumber\":\"1130\",\"TxnDate\":\"2026-11-15\","
    "\"CustomerRef\":{\"value\":\"7\",\"name\":\"Flour & Co\"},"
    "\"Line\":[{\"Id\":\"1\",\"Amount\":50.00},{\"Id\":\"2\",\"Amount\":100.00}],\"TotalAmt\":150.00}";
const char* const kInvoiceAfter =
    "{\"Id\":\"130\",\"SyncToken\":\"3\",\"DocNumber\":\"1130\",\"TxnDate\":\"2026-11-15\","
    "\"CustomerRef\":{\"value\":\"7\",\"name\":\"Flour & Co\"},"
    "\"Line\":[{\"Id\":\"1\",\"Amount\":75.00},{\"Id\":\"2\",\"Amount\":100.00}],\"TotalAmt\":175.00}";

FixtureRun Books(const std::string& stamp, const std::string& started, const std::string& invoice,
                 const std::vector<std::string>& customers)
{
    FixtureRun run;
    run.stamp = stamp;
    run.started = started;
    run.pages.push_back(
        {"CompanyInfo", JsonReadPage("CompanyInfo", "{\"Id\":\"1\",\"CompanyName\":\"Fixture Books\"}"), 0});
    run.pages.push_back({"Customer", JsonQueryPage("Customer", customers)});
    run.pages.push_back({"Invoice", JsonQueryPage("Invoice", {invoice})});
    run.pages.push_back(
        {"Preferences", JsonQueryPage("Preferences", {"{\"Id\":\"1\",\"AccountingInfoPrefs\":{\"BookCloseDate\":"
                                                      "\"2026-11-30\"}}"})});
    return run;
}

bool WaitFor(const std::function<bool()>& done, int seconds = 20)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

TEST(BackupsWindow, ListsChecksAndComparesTwoRuns)
{
    TempDir folder;
    const std::string customer = "{\"Id\":\"7\",\"DisplayName\":\"Flour & Co\",\"Active\":true}";
    const std::string added = "{\"Id\":\"8\",\"DisplayName\":\"Quay Bakers\",\"Active\":true}";
    WriteFixtureRun(folder.Path(), Books("2026-12-01-020000", "2026-12-01T02:00:00+00:00", kInvoiceBefore, {customer}));
    WriteFixtureRun(folder.Path(),
                    Books("2026-12-02-020000", "2026-12-02T02:00:00+00:00", kInvoiceAfter, {customer, added}));

    TestMainFrame main;
    auto* backups = new BackupsFrame(main.get(), folder.Path());
    backups->Show();
    ASSERT_TRUE(WaitFor([&] { return backups->ChecksDone(); }));
    wxListCtrl* runs = backups->Runs();
    ASSERT_EQ(runs->GetItemCount(), 2);
    EXPECT_EQ(runs->GetItemText(0, 0), "Fixture Books");
    EXPECT_EQ(runs->GetItemText(0, 1), "2026-12-02 02:00");
    EXPECT_EQ(runs->GetItemText(1, 1), "2026-12-01 02:00");
    for (int row : {0, 1})
        EXPECT_EQ(runs->GetItemText(row, BackupsFrame::kStatusColumn), "complete");
    EXPECT_FALSE(wxWindow::FindWindowByName("compare", backups)->IsEnabled());
    SaveScreenshot(backups, "backups-window");

    backups->Select({0, 1});
    PressNamed(backups, "compare");
    ComparisonFrame* view = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        view = wxDynamicCast(wxWindow::FindWindowByName("comparison", backups), ComparisonFrame);
        return view != nullptr;
    }));
    view->Show();
    PumpEvents();

    wxListCtrl* changes = view->Changes();
    ASSERT_EQ(changes->GetItemCount(), 2);
    // The edited invoice lies in the closed period: first, and marked.
    EXPECT_EQ(changes->GetItemText(0, 0), "Closed");
    EXPECT_EQ(changes->GetItemText(0, 1), "Invoice");
    EXPECT_EQ(changes->GetItemText(0, 2), "130");
    EXPECT_EQ(changes->GetItemText(0, 5), "changed");
    EXPECT_EQ(changes->GetItemText(1, 1), "Customer");
    EXPECT_EQ(changes->GetItemText(1, 5), "added");
    wxListCtrl* members = view->Members();
    ASSERT_EQ(members->GetItemCount(), 2);
    EXPECT_EQ(members->GetItemText(0, 0), "Line[1].Amount");
    EXPECT_EQ(members->GetItemText(0, 1), "50.00");
    EXPECT_EQ(members->GetItemText(0, 2), "75.00");
    SaveScreenshot(view, "comparison-view");

    view->Search()->SetValue("quay");
    PumpEvents();
    ASSERT_EQ(changes->GetItemCount(), 1);
    EXPECT_EQ(changes->GetItemText(0, 2), "8");

    TempDir out;
    ASSERT_TRUE(view->SaveAs(out.File("changes.csv"), true));
    const std::string csv = ReadFileBytes(out.File("changes.csv"));
    EXPECT_EQ(csv.substr(0, csv.find('\n') + 1),
              "Closed period,Entity,Id,Name or number,Date,Change,Member,Old,New\r\n");
    EXPECT_NE(csv.find("yes,Invoice,130,1130,2026-11-15,changed,Line[1].Amount,50.00,75.00\r\n"), std::string::npos)
        << csv;
    ASSERT_TRUE(view->SaveAs(out.File("changes.html"), false));
    EXPECT_NE(ReadFileBytes(out.File("changes.html")).find("<tr class=\"closed\"><td>closed</td><td>Invoice</td>"),
              std::string::npos);
    backups->Destroy();
    PumpEvents();
}

TEST(BackupsWindow, ABackupWhoseManifestCannotBeReadIsNotRestoredAndTheBoxSaysWhatToDoNext)
{
    TempDir folder;
    const wxString manifest =
        WriteFixtureRun(folder.Path(), Books("2026-12-01-020000", "2026-12-01T02:00:00+00:00", kInvoiceBefore, {}));
    ASSERT_TRUE(WriteFileBytes(manifest, "<manifest"));

    TestMainFrame main;
    main->SetConnectionStateForTests(true, false);
    auto* backups = new BackupsFrame(main.get(), folder.Path());
    backups->Show();
    ASSERT_TRUE(WaitFor([&] { return backups->ChecksDone(); }));
    ASSERT_EQ(backups->Runs()->GetItemCount(), 1);
    backups->Select({0});
    MessageBoxSeen seen;
    wxTEST_DIALOG(PressNamed(backups, "restore"), ExpectMessageBox(wxID_OK, &seen));
    EXPECT_TRUE(seen.message.StartsWith("This backup cannot be restored: its manifest ")) << seen.message;
    EXPECT_TRUE(seen.message.EndsWith("\n\nChoose another backup; Verify shows what is wrong with this one."))
        << seen.message;
    EXPECT_TRUE(seen.style & wxICON_ERROR);
    backups->Destroy();
    PumpEvents();
}
