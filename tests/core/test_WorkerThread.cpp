// Whole backup runs against the local sandbox: files, names, paging,
// throttling, cancelling and the final message.
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include "BuildSettings.h"
#include "Common/JsonDocument.h"
#include "QBCommon/CompanyName.h"
#include "QBCommon/Endpoints.h"
#include "QBCommon/QBLockFile.h"
#include "QBCommon/QBOnline.h"
#include "backup/BackupListener.h"
#include "backup/WorkerThread.h"
#include "support/BackupRunFixture.h"
#include "support/LogCapture.h"
#include "support/Sandbox.h"
#include "support/ScriptedInteraction.h"
#include "support/TempDir.h"

namespace {

TEST_F(BackupRun, XmlWritesOneFilePerEntityWithOneTimeStamp)
{
    EXPECT_EQ(Run(true, false, false), "Downloaded 32 of 32 backup files.") << log.Dump();
    const wxArrayString files = Files();
    ASSERT_EQ(files.size(), 32u);

    std::set<wxString> stamps;
    for (const wxString& path : files) {
        const wxString name = wxFileName(path).GetName();
        EXPECT_TRUE(name.StartsWith(wxString::FromUTF8(kCompany) + "-")) << name;
        EXPECT_EQ(wxFileName(path).GetExt(), "xml");
        // Company-Entity-YYYY-MM-DD-HHMMSS[-page]
        const wxString rest = name.Mid(wxString::FromUTF8(kCompany).length() + 1).AfterFirst('-');
        stamps.insert(rest.Left(17));
    }
    EXPECT_EQ(stamps.size(), 1u);
    EXPECT_TRUE(wxFileExists(output.Path() + "/backup/" + wxString::FromUTF8(kCompany) + "-CompanyInfo-" +
                             *stamps.begin() + ".xml"));

    // Progress stays within 1..99 and the run ends with exactly one -1.
    ASSERT_FALSE(listener.events.empty());
    EXPECT_EQ(listener.events.back(), -1);
    for (size_t i = 0; i + 1 < listener.events.size(); ++i) {
        EXPECT_GE(listener.events[i], 1);
        EXPECT_LE(listener.events[i], 99);
    }
}

TEST_F(BackupRun, CsvFetchesJsonAndWritesOnlyCsv)
{
    EXPECT_EQ(Run(false, false, true), "Downloaded 32 of 32 backup files.") << log.Dump();
    const wxArrayString files = Files();
    ASSERT_EQ(files.size(), 32u);
    for (const wxString& path : files)
        EXPECT_EQ(wxFileName(path).GetExt(), "csv") << path;
    EXPECT_NE(sandbox.Control("/_control/requests").find("application/json"), std::string::npos);
}

TEST_F(BackupRun, AllThreeFormsTogether)
{
    EXPECT_EQ(Run(true, true, true, false), "Downloaded 96 of 96 backup files.") << log.Dump();
    EXPECT_EQ(Files().size(), 96u);
    // Two requests a page, where the service takes ten a second to one
    // company: the run keeps below that instead of being throttled.
    EXPECT_EQ(listener.messages.count("Throttled by QuickBooks, waiting..."), 0u);
}

TEST_F(BackupRun, PagesFollowFullPagesOnly)
{
    struct Case {
        int records;
        int pages;
    };
    for (const Case& c : {Case{999, 1}, Case{1000, 1}, Case{1001, 2}, Case{2345, 3}}) {
        SCOPED_TRACE(c.records);
        sandbox.Control("/_control/size?realm=123146096291789&entity=Invoice&count=" + std::to_string(c.records));
        TempDir fresh;
        WorkerThread* worker = new WorkerThread(&listener);
        worker->client = &connection.client;
        worker->outputFolder = fresh.Path();
        worker->saveXML = true;
        const wxString result = worker->RunHere();
        delete worker;
        const int total = 31 + c.pages;
        EXPECT_EQ(result, wxString::Format("Downloaded %i of %i backup files.", total, total)) << log.Dump();
        wxArrayString invoices;
        wxDir::GetAllFiles(fresh.Path(), &invoices, "*-Invoice-*", wxDIR_FILES);
        EXPECT_EQ(static_cast<int>(invoices.size()), c.pages);
    }
    // Each run starts right after the one before.
    EXPECT_EQ(listener.messages.count("Throttled by QuickBooks, waiting..."), 0u);
}

TEST_F(BackupRun, ThrottledRequestsAreRepeated)
{
    sandbox.Control("/_control/inject?kind=throttle&count=2");
    EXPECT_EQ(Run(true, false, false), "Downloaded 32 of 32 backup files.") << log.Dump();
    EXPECT_EQ(listener.messages.count("Throttled by QuickBooks, waiting..."), 1u);
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();

    listener.messages.clear();
    sandbox.Control("/_control/inject?kind=throttle&count=1");
    EXPECT_EQ(Run(false, true, false), "Downloaded 32 of 32 backup files.") << log.Dump();
    EXPECT_EQ(listener.messages.count("Throttled by QuickBooks, waiting..."), 1u);

    // Throttling answered in JSON, to the JSON and CSV requests.
    listener.messages.clear();
    sandbox.Control("/_control/rate-limit?json=1");
    sandbox.Control("/_control/inject?kind=throttle&count=2");
    EXPECT_EQ(Run(false, true, true), "Downloaded 64 of 64 backup files.") << log.Dump();
    EXPECT_EQ(listener.messages.count("Throttled by QuickBooks, waiting..."), 1u);
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();
}

// Every pause (the pages', a throttle wait, the attachment files') and every
// request (to the service and to the storage host) is accounted, and none
// twice.
TEST_F(BackupRun, RunTimesAccountForPausesAndRequests)
{
    sandbox.Control("/_control/storage-requests?clear=1");
    sandbox.Control("/_control/inject?kind=throttle&count=1");
    WorkerThread worker(&listener);
    worker.client = &connection.client;
    worker.outputFolder = output.Path() + "/backup";
    worker.saveXML = true;
    worker.saveAttachments = true;
    EXPECT_EQ(worker.RunHere(), "Downloaded 32 of 32 backup files.\nSaved 1 of 1 attachment files.") << log.Dump();

    const RunTimings::Figures times = listener.times;
    for (double part : {times.pauses, times.requests, times.localWork, times.cpu})
        EXPECT_GE(part, 0.0);
    EXPECT_GT(times.localWork, 0.0);
    EXPECT_LE(times.pauses + times.requests + times.localWork, times.wall + 1e-9);
    // 32 pages, the attachment list and its one file, 100 ms each, and a
    // throttle wait of 1.5 s.
    EXPECT_GE(times.pauses, 34 * 0.1 + 1.5);
    const std::string storage = sandbox.Control("/_control/storage-requests");
    int storageRequests = 0;
    for (size_t at = storage.find("\"method\""); at != std::string::npos; at = storage.find("\"method\"", at + 1))
        ++storageRequests;
    EXPECT_EQ(storageRequests, 1);
    EXPECT_EQ(times.requestCount, DataRequests() + storageRequests);
    EXPECT_EQ(worker.GetRunTimes().requestCount, times.requestCount);
}

TEST_F(BackupRun, CancelDuringThrottleWaitSendsNoFurtherRequest)
{
    sandbox.Control("/_control/inject?kind=throttle&count=50");
    listener.onMessage = [this](const wxString& text) {
        if (text == "Throttled by QuickBooks, waiting...")
            listener.cancel = true;
    };
    EXPECT_EQ(Run(true, false, false), "Downloaded 0 of 32 backup files.");
    EXPECT_EQ(DataRequests(), 1);
    EXPECT_TRUE(Files().empty());
}

// A service that never lets the run through ends it, with the reason, instead
// of holding it (and the profile's lock) for ever.
TEST_F(BackupRun, ThrottlingThatNeverLiftsEndsTheRun)
{
    throttleLimitSeconds = 3;
    sandbox.Control("/_control/inject?kind=throttle&seconds=120");
    EXPECT_EQ(Run(true, false, false), "Downloaded 0 of 32 backup files.");
    EXPECT_EQ(log.Errors(), std::vector<wxString>{"QuickBooks Online has refused the requests as too many for a "
                                                  "minute; the backup stops here. Please try again later."})
        << log.Dump();
    EXPECT_LE(DataRequests(), 4);
}

TEST_F(BackupRun, CancelEndsTheRequestInFlight)
{
    // The company information comes at once; the first page never comes, and
    // the user cancels while the request waits for it.
    sandbox.Control("/_control/inject?kind=slow&ms=1&count=1");
    sandbox.Control("/_control/inject?kind=stall&count=1");
    std::thread canceller([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        listener.cancel = true;
    });
    const wxString result = Run(true, false, false);
    canceller.join();
    EXPECT_EQ(result, "Downloaded 1 of 32 backup files.");
    EXPECT_EQ(DataRequests(), 2);
    EXPECT_EQ(Files().size(), 1u);
    // A cancel is no network failure.
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();
}

// Name lists hold inactive records too, which a plain query leaves out.
TEST_F(BackupRun, EveryRecordOfEveryEntityIsBackedUp)
{
    for (const char* list : {"Customer", "Vendor", "Employee", "Account", "Budget", "Class", "CompanyCurrency",
                             "Department", "Item", "PaymentMethod", "TaxCode", "TaxRate", "Term"})
        sandbox.Control(std::string("/_control/size?entity=") + list + "&count=12");
    EXPECT_EQ(Run(false, true, false, false), "Downloaded 32 of 32 backup files.") << log.Dump();

    int inactive = 0;
    for (int entity = 1; entity < 32; ++entity) {
        const std::string name = kEntityNames[entity];
        SCOPED_TRACE(name);
        JsonDocument expected;
        std::string error;
        ASSERT_TRUE(expected.Parse(sandbox.Control("/_control/records?entity=" + name), error)) << error;
        simdjson::dom::array all;
        ASSERT_FALSE(expected.Root()["records"].get(all));
        for (simdjson::dom::element record : all) {
            bool active = true;
            inactive += !record["Active"].get(active) && !active ? 1 : 0;
        }

        wxArrayString pages;
        wxDir::GetAllFiles(output.Path() + "/backup", &pages, "*-" + name + "-2*", wxDIR_FILES);
        ASSERT_EQ(pages.size(), 1u);
        JsonDocument page;
        ASSERT_TRUE(page.Parse(ReadFileBytes(pages[0]), error)) << error;
        simdjson::dom::array records;
        const bool listed = !page.Root()["QueryResponse"][name].get(records);
        EXPECT_EQ(listed ? records.size() : 0u, all.size());
    }
    EXPECT_GT(inactive, 13);
}

// The stored name has its blanks at the ends trimmed and its tabs and line
// breaks made blanks; the name the service sends is compared in that form.
TEST_F(BackupRun, NameWithBlanksTabsAndBreaksIsBackedUp)
{
    const wxString sent = wxString::FromUTF8(" \tHarbourview\tBakery &\nCafé \r\n");
    EXPECT_TRUE(SameCompanyName(sent, wxString::FromUTF8(kCompany), "1"));
    EXPECT_FALSE(SameCompanyName("Harbourview Bakery", wxString::FromUTF8(kCompany), "1"));
    sandbox.Control("/_control/rename?name=%20%09Harbourview%09Bakery%20%26%0ACaf%C3%A9%20%0D%0A");
    EXPECT_EQ(Run(true, true, false, false), "Downloaded 64 of 64 backup files.") << log.Dump();
}

TEST_F(BackupRun, FailedFirstRequestEndsTheRun)
{
    // Asked again once, as the service wants after its own failure.
    sandbox.Control("/_control/inject?kind=fault&count=2");
    EXPECT_EQ(Run(true, false, false), "Downloaded 0 of 32 backup files.");
    EXPECT_FALSE(log.Errors().empty());
    EXPECT_EQ(DataRequests(), 2);
    EXPECT_TRUE(Files().empty());
}

TEST_F(BackupRun, RenamedCompanyWritesNothing)
{
    sandbox.Control("/_control/rename?realm=123146096291789&name=Someone%20Else");
    EXPECT_EQ(Run(true, false, false), "Downloaded 0 of 32 backup files.");
    EXPECT_TRUE(log.Contains(wxLOG_Error, "Company Name mismatch in received CompanyInfo file!")) << log.Dump();
    EXPECT_EQ(DataRequests(), 1);
    EXPECT_TRUE(Files().empty());
}

TEST_F(BackupRun, RunsAsADetachedThread)
{
    std::atomic<bool> finished{false};
    listener.onMessage = nullptr;
    WorkerThread* worker = new WorkerThread(&listener);
    worker->client = &connection.client;
    worker->outputFolder = output.Path() + "/backup";
    worker->saveJSON = true;
    ASSERT_EQ(worker->Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(worker->Run(), wxTHREAD_NO_ERROR);
    for (int i = 0; i < 600 && !finished; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard<std::mutex> lock(listener.mutex);
        finished = !listener.events.empty() && listener.events.back() == -1;
    }
    ASSERT_TRUE(finished);
    std::lock_guard<std::mutex> lock(listener.mutex);
    EXPECT_EQ(listener.message, "Downloaded 32 of 32 backup files.");
}

} // namespace

TEST(BackupRefused, NotConnectedGivesInvalidRequest)
{
    RecordingListener listener;
    QBOnline client;
    WorkerThread* worker = new WorkerThread(&listener);
    worker->client = &client;
    worker->saveXML = true;
    EXPECT_EQ(worker->RunHere(), "Invalid request?");
    delete worker;
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0], -1);
    EXPECT_EQ(listener.message, "Invalid request?");
}

// A whole run over HTTPS: the local service's certificate is trusted only
// through the development CA setting, with peer and host verified as always.
TEST(BackupOverTls, EveryFileArrivesOverHttps)
{
    TempDir trust;
    const std::string caFile = (trust.Path() + "/ca.pem").ToStdString();
    Sandbox sandbox({"--profile", "tiny", "--tls", "--tls-ca-file", caFile});
    ASSERT_TRUE(sandbox.Started());
    ASSERT_EQ(sandbox.BaseURL().rfind("https://", 0), 0u);
    wxSetEnv("QUILLVAULT_CA_FILE", caFile);
    {
        LogCapture log;
        SandboxClient connection(sandbox);
        ASSERT_TRUE(connection.connected) << log.Dump();
        RecordingListener listener;
        TempDir output;
        WorkerThread worker(&listener);
        worker.client = &connection.client;
        worker.outputFolder = output.Path();
        worker.saveCSV = true;
        EXPECT_EQ(worker.RunHere(), "Downloaded 32 of 32 backup files.") << log.Dump();
        EXPECT_TRUE(log.Errors().empty()) << log.Dump();
    }
    wxUnsetEnv("QUILLVAULT_CA_FILE");
}
