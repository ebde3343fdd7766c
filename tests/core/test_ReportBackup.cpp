// Backup runs that take report snapshots, against the local sandbox: the
// files in every form, the manifest's entries, verify with the books checks,
// a damaged report file and runs without reports.
#include <cstdlib>
#include <functional>
#include <set>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include "BuildSettings.h"
#include "backup/BackupListener.h"
#include "backup/Manifest.h"
#include "backup/ManifestVerify.h"
#include "backup/WorkerThread.h"
#include "compare/ClosedPeriodBalances.h"
#include "reports/BooksChecks.h"
#include "reports/ReportTable.h"
#include "support/CliRun.h"
#include "support/LogCapture.h"
#include "support/Sandbox.h"
#include "support/SandboxClient.h"
#include "support/TempDir.h"

namespace {

class QuietListener : public BackupListener {
public:
    void SetMessage(wxString text) override
    {
        if (onMessage)
            onMessage(text);
    }
    bool IsCancelled() override { return false; }
    void QueueWorkerEvent(int) override {}
    void SetRunTimes(const RunTimings::Figures& figures) override { times = figures; }
    RunTimings::Figures times;
    std::function<void(const wxString&)> onMessage;
};

struct Forms {
    bool xml, json, csv, structured;
};

class ReportBackup : public ::testing::Test {
protected:
    ReportBackup() : sandbox({"--profile", "tiny"}), connection(sandbox) {}

    void SetUp() override
    {
        ASSERT_TRUE(sandbox.Started());
        ASSERT_TRUE(connection.connected) << log.Dump();
        log.Clear();
    }

    // Runs a backup and returns its manifest's path.
    wxString Run(const Forms& forms, bool reports = true, RunStatus expected = RunStatus::Complete)
    {
        WorkerThread worker(&listener);
        worker.client = &connection.client;
        worker.outputFolder = Folder();
        worker.saveXML = forms.xml;
        worker.saveJSON = forms.json;
        worker.saveCSV = forms.csv;
        worker.structuredXML = forms.structured;
        worker.structuredJSON = forms.structured;
        worker.saveReports = reports;
        message = worker.RunHere();
        EXPECT_EQ(worker.GetRunStatus(), expected) << message << log.Dump();
        return worker.GetManifestPath();
    }

    wxString Folder() const { return output.Path() + "/" + folderName; }

    std::vector<wxString> ReportFiles() const
    {
        wxArrayString files;
        wxDir::GetAllFiles(Folder(), &files, "*-Report-*", wxDIR_FILES);
        std::vector<wxString> names;
        for (const wxString& path : files)
            names.push_back(wxFileName(path).GetFullName());
        std::sort(names.begin(), names.end());
        return names;
    }

    LogCapture log;
    Sandbox sandbox;
    SandboxClient connection;
    QuietListener listener;
    TempDir output;
    wxString folderName = "backup";
    wxString message;
};

// The kinds of report a run writes, each in its forms, and the spans of the
// general ledger.
const char* const kKinds[] = {
    "Report-TrialBalance-Accrual",  "Report-TrialBalance-Cash",     "Report-BalanceSheet-Accrual",
    "Report-BalanceSheet-Cash",     "Report-ProfitAndLoss-Accrual", "Report-ProfitAndLoss-Cash",
    "Report-GeneralLedger-Accrual", "Report-AgedReceivables",       "Report-AgedPayables"};

} // namespace

TEST_F(ReportBackup, EveryFormHoldsEveryReportListedInTheManifestAndTheBooksBalance)
{
    // One form a run, as the program offers them.
    const Forms cases[] = {{true, false, false, true},
                           {false, true, false, true},
                           {false, false, true, true},
                           {true, false, false, false},
                           {false, true, false, false}};
    for (const Forms& forms : cases) {
        folderName = wxString(forms.xml ? "xml" : forms.json ? "json" : "csv") + (forms.structured ? "" : "-raw");
        SCOPED_TRACE(folderName);
        const wxString manifestPath = Run(forms);
        ASSERT_FALSE(manifestPath.empty()) << log.Dump();
        RunManifest manifest;
        wxString error;
        ASSERT_TRUE(ReadManifest(manifestPath, manifest, error)) << error;

        // Every kind in every form, named in the run's pattern.
        const int forms_ = (forms.xml ? 1 : 0) + (forms.json ? 1 : 0) + (forms.csv ? 1 : 0);
        EXPECT_EQ(manifest.reportsExpected, static_cast<int>(manifest.reports.size()));
        std::set<wxString> kinds;
        int ledgerSpans = 0;
        for (const ManifestReport& report : manifest.reports) {
            if (report.report == "GeneralLedger")
                ledgerSpans = std::max(ledgerSpans, report.span);
            const wxString prefix = manifest.namePart + "-";
            ASSERT_TRUE(report.name.StartsWith(prefix)) << report.name;
            const wxString rest = report.name.Mid(prefix.length());
            kinds.insert(rest.Left(rest.Find("-" + manifest.stamp)));
            EXPECT_EQ(report.format, wxFileName(report.name).GetExt());
            EXPECT_TRUE(report.name.Contains("-" + manifest.stamp)) << report.name;
            EXPECT_FALSE(report.parameters.empty());
            if (report.report == "GeneralLedger") {
                EXPECT_TRUE(report.parameters.Contains("account_type=Bank,AccountsReceivable,")) << report.parameters;
                EXPECT_TRUE(report.name.EndsWith(wxString::Format("-%d.%s", report.span, report.format)))
                    << report.name;
            }
            if (report.report == "AgedReceivables") {
                EXPECT_TRUE(report.parameters.StartsWith("report_date=")) << report.parameters;
            }
            if (report.report == "ProfitAndLoss") {
                EXPECT_TRUE(report.parameters.Contains("accounting_method=" + report.basis)) << report.parameters;
            }
        }
        EXPECT_EQ(kinds, std::set<wxString>(std::begin(kKinds), std::end(kKinds)));
        EXPECT_GE(ledgerSpans, 1);
        EXPECT_EQ(static_cast<int>(manifest.reports.size()), (8 + ledgerSpans) * forms_);

        // The files the manifest lists are all there are, and each reads
        // back as the report it names.
        EXPECT_EQ(ReportFiles().size(), manifest.reports.size());
        for (const ManifestReport& report : manifest.reports) {
            if (report.format == "csv")
                continue;
            ReportTable table;
            ASSERT_TRUE(ReadReportFile(wxFileName(Folder(), report.name).GetFullPath(), table, error))
                << report.name << " " << error;
            EXPECT_EQ(table.name, report.report);
            EXPECT_FALSE(table.rows.empty()) << report.name;
        }

        const RunCheck check = VerifyRun(manifestPath);
        EXPECT_EQ(check.outcome, RunOutcome::Complete);
        EXPECT_TRUE(check.problems.empty()) << check.problems[0];
        EXPECT_TRUE(check.booksProblems.empty()) << check.booksProblems[0];

        // The time the reports took is shown apart.
        EXPECT_GE(listener.times.reportRequests, 8 + ledgerSpans);
        EXPECT_TRUE(DescribeRunTimes(listener.times).Contains(" Of that, reports "));
        EXPECT_TRUE(
            message.Contains(wxString::Format("Saved %d of %d report files.", static_cast<int>(manifest.reports.size()),
                                              static_cast<int>(manifest.reports.size()))))
            << message;
    }
}

TEST_F(ReportBackup, CsvReportIsTheTableOfItsRows)
{
    const wxString manifestPath = Run({false, false, true, true});
    RunManifest manifest;
    wxString error;
    ASSERT_TRUE(ReadManifest(manifestPath, manifest, error)) << error;
    const wxString name = manifest.namePart + "-Report-TrialBalance-Accrual-" + manifest.stamp + ".csv";
    const std::string text = ReadFileBytes(wxFileName(Folder(), name).GetFullPath());
    // The trial balance is flat: no group columns; its total is a line of its own.
    EXPECT_EQ(text.substr(0, text.find('\n')), "\"\",\"Debit\",\"Credit\"") << text;
    EXPECT_NE(text.find("\n\"TOTAL\",\""), std::string::npos) << text;
    EXPECT_EQ(VerifyRun(manifestPath).outcome, RunOutcome::Complete);
}

TEST_F(ReportBackup, ReportFileDamagedByHandFailsVerify)
{
    const wxString manifestPath = Run({false, true, false, true});
    RunManifest manifest;
    wxString error;
    ASSERT_TRUE(ReadManifest(manifestPath, manifest, error)) << error;
    const wxString name = manifest.namePart + "-Report-BalanceSheet-Accrual-" + manifest.stamp + ".json";
    const wxString path = wxFileName(Folder(), name).GetFullPath();
    std::string text = ReadFileBytes(path);
    const size_t at = text.find("\"ASSETS\"");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 8, "\"ASSETZ\"");
    ASSERT_TRUE(WriteFileBytes(path, text));

    const RunCheck check = VerifyRun(manifestPath);
    EXPECT_EQ(check.outcome, RunOutcome::Damaged);
    ASSERT_EQ(check.problems.size(), 1u);
    EXPECT_EQ(check.problems[0], "changed: " + name + " (its SHA-256 differs)");

    // A report file the manifest does not list is no file of the run either.
    wxRemoveFile(path);
    ASSERT_TRUE(WriteFileBytes(path + ".bak", text));
    WriteFileBytes(
        wxFileName(Folder(), manifest.namePart + "-Report-AgedPayables-" + manifest.stamp + "-7.json").GetFullPath(),
        "{}");
    const RunCheck again = VerifyRun(manifestPath);
    EXPECT_EQ(again.outcome, RunOutcome::Damaged);
    std::set<wxString> problems(again.problems.begin(), again.problems.end());
    EXPECT_TRUE(problems.count("missing: " + name));
    EXPECT_TRUE(problems.count("not in the manifest: " + manifest.namePart + "-Report-AgedPayables-" + manifest.stamp +
                               "-7.json"));
}

TEST_F(ReportBackup, BooksThatDoNotBalanceHaveTheirOwnOutcome)
{
    const wxString manifestPath = Run({true, false, false, true});
    RunManifest manifest;
    wxString error;
    ASSERT_TRUE(ReadManifest(manifestPath, manifest, error)) << error;
    // A trial balance whose total debits were written otherwise, its
    // manifest entry made to match: the file is intact, the books are not.
    for (ManifestReport& report : manifest.reports) {
        if (report.report != "TrialBalance" || report.basis != "Cash")
            continue;
        const wxString path = wxFileName(Folder(), report.name).GetFullPath();
        std::string text = ReadFileBytes(path);
        const size_t total = text.find("<ColData value=\"TOTAL\"/>");
        ASSERT_NE(total, std::string::npos) << text;
        const size_t debit = text.find("<ColData value=\"", total + 10) + 16;
        const size_t end = text.find('"', debit);
        const std::string written = text.substr(debit, end - debit);
        text.replace(debit, end - debit, "1" + written);
        ASSERT_TRUE(WriteFileBytes(path, text));
        HashFile(path, report.size, report.sha256);
        // The credits, for the expected line.
        const size_t credit = text.find("<ColData value=\"", end) + 16;
        const std::string credits = text.substr(credit, text.find('"', credit) - credit);
        ASSERT_TRUE(WriteManifest(manifest, manifestPath));

        const RunCheck check = VerifyRun(manifestPath);
        EXPECT_EQ(check.outcome, RunOutcome::BooksDoNotBalance);
        EXPECT_TRUE(check.problems.empty());
        ASSERT_EQ(check.booksProblems.size(), 1u);
        const std::string line = "TrialBalance (Cash): debits 1" + written + " do not equal credits " + credits;
        EXPECT_EQ(check.booksProblems[0], wxString::FromUTF8(line));

        // The command line says so with its own status.
        if (CliBuilt()) {
            TempDir home;
            const RunResult verified = RunCli({"verify", Str(Folder())}, {{"HOME", Str(home.Path())},
                                                                          {"XDG_CONFIG_HOME", Str(home.Path())},
                                                                          {"PATH", "/usr/bin:/bin"},
                                                                          {"LC_ALL", "C.UTF-8"}});
            EXPECT_EQ(verified.status, 16) << verified.out << verified.err;
            EXPECT_EQ(verified.out, "books do not balance: " + Str(wxFileName(manifestPath).GetFullName()) + " (\"" +
                                        Str(manifest.companyName) + "\", 32 of 32 files)\n  " + line + "\n");
        }
        return;
    }
    FAIL() << "no cash trial balance";
}

TEST_F(ReportBackup, RunWithoutReportsTakesNone)
{
    const wxString manifestPath = Run({true, true, true, true}, false);
    EXPECT_TRUE(ReportFiles().empty());
    RunManifest manifest;
    wxString error;
    ASSERT_TRUE(ReadManifest(manifestPath, manifest, error)) << error;
    EXPECT_EQ(manifest.reportsExpected, -1);
    EXPECT_TRUE(manifest.reports.empty());
    EXPECT_FALSE(ManifestJson(manifest).find("\"reports\"") != std::string::npos);
    EXPECT_EQ(listener.times.reportRequests, -1);
    EXPECT_FALSE(DescribeRunTimes(listener.times).Contains("reports"));
    EXPECT_EQ(VerifyRun(manifestPath).outcome, RunOutcome::Complete);
}

TEST_F(ReportBackup, AChangeInAClosedPeriodMovesItsBalancesBetweenTwoBackups)
{
    folderName = "before";
    const wxString before = Run({false, true, false, true});
    // Another program changes a bill of 2022 by 10.00; then the books
    // are closed up to the end of that year.
    const std::string command = std::string("/usr/bin/python3 '") + QV_SOURCE_DIR +
                                "/tests/support/sandbox_write.py' '" + sandbox.BaseURL() +
                                "' Bill 160001 10 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_NE(sandbox.Control("/_control/closing-date?realm=123146096291789&date=2022-12-31").find("2022-12-31"),
              std::string::npos);
    folderName = "after";
    const wxString after = Run({true, false, false, true});

    std::vector<compare::MovedBalance> moved;
    std::string note;
    ASSERT_TRUE(compare::CompareClosedPeriodBalances(before, after, "2022-12-31", moved, note)) << note;
    // The bill's two sides, in the fiscal year it lies in.
    ASSERT_EQ(moved.size(), 2u);
    std::set<std::string> differences;
    for (const compare::MovedBalance& balance : moved) {
        EXPECT_EQ(balance.periodStart, "2022-01-01");
        EXPECT_EQ(balance.periodEnd, "2022-12-31");
        EXPECT_FALSE(balance.account.empty());
        std::int64_t was = 0, is = 0;
        ASSERT_TRUE(ParseAmount(wxString::FromUTF8(balance.older), was));
        ASSERT_TRUE(ParseAmount(wxString::FromUTF8(balance.newer), is));
        differences.insert(std::string(AmountText(is - was < 0 ? was - is : is - was).utf8_str()));
    }
    EXPECT_EQ(differences, std::set<std::string>{"10.00"});

    // A backup compared with itself, and a later closing date that leaves
    // the change in the open period, move nothing.
    ASSERT_TRUE(compare::CompareClosedPeriodBalances(after, after, "2022-12-31", moved, note)) << note;
    EXPECT_TRUE(moved.empty());
    ASSERT_TRUE(compare::CompareClosedPeriodBalances(before, after, "2021-12-31", moved, note)) << note;
    EXPECT_TRUE(moved.empty());
    // Without reports there is nothing to compare.
    folderName = "plain";
    const wxString plain = Run({false, true, false, true}, false);
    EXPECT_FALSE(compare::CompareClosedPeriodBalances(before, plain, "2022-12-31", moved, note));
    EXPECT_NE(note.find("holds no general ledger"), std::string::npos) << note;
}

TEST_F(ReportBackup, AReportTheServiceDoesNotGiveLeavesTheRunIncompleteAndTheOthersFollow)
{
    // The first report fails, and so does its resubmission.
    bool injected = false;
    listener.onMessage = [&](const wxString& text) {
        if (!injected && text.StartsWith("Report ")) {
            injected = true;
            sandbox.Control("/_control/inject?kind=fault&count=2");
        }
    };
    const wxString manifestPath = Run({false, true, false, true}, true, RunStatus::Incomplete);
    ASSERT_TRUE(injected);
    RunManifest manifest;
    wxString error;
    ASSERT_TRUE(ReadManifest(manifestPath, manifest, error)) << error;
    ASSERT_EQ(static_cast<int>(manifest.reports.size()), manifest.reportsExpected - 1);
    EXPECT_NE(manifest.reports[0].report + manifest.reports[0].basis, "TrialBalanceAccrual");
    EXPECT_TRUE(message.Contains(
        wxString::Format("Saved %d of %d report files.", manifest.reportsExpected - 1, manifest.reportsExpected)))
        << message;
    EXPECT_NE(log.Dump().Find("Intuit Fault"), wxNOT_FOUND) << log.Dump();
    EXPECT_EQ(VerifyRun(manifestPath).outcome, RunOutcome::Incomplete);
}
