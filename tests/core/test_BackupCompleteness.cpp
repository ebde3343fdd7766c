// Whole backup runs that prove themselves complete: each entity's count in
// the manifest, short pages asked again and reported, several requests at
// once writing what one at a time writes, throttling and cancel among them.
#include <chrono>
#include <map>
#include <regex>
#include <thread>

#include <gtest/gtest.h>
#include <wx/dir.h>

#include "backup/BackupQuery.h"
#include "backup/EntityTypes.h"
#include "backup/Manifest.h"
#include "backup/ManifestVerify.h"
#include "support/BackupRunFixture.h"

namespace {

const char* const kRealm = "123146096291789";

RunManifest LoadManifest(const wxString& path)
{
    RunManifest manifest;
    wxString error;
    EXPECT_TRUE(ReadManifest(path, manifest, error)) << error;
    return manifest;
}

const ManifestEntity* FindEntity(const RunManifest& manifest, const wxString& name)
{
    for (const ManifestEntity& entity : manifest.entities)
        if (entity.name == name)
            return &entity;
    return nullptr;
}

// The service writes into every answer when it gave it ("2027-01-03T10:11:12.345-07:00"),
// and signs attachments' temporary addresses afresh: two runs differ in that alone.
std::string WithoutAnswerTimes(const std::string& bytes)
{
    static const std::regex answerTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}-07:00)");
    static const std::regex signedQuery(R"((https?://[^"<\s?]*)\?[^"<\s,]*)");
    return std::regex_replace(std::regex_replace(bytes, answerTime, "TIME"), signedQuery, "$1?SIGNED");
}

// The files of the run with `stamp`, by name with the stamp taken out.
std::map<wxString, std::string> FilesOfRun(const wxString& folder, const wxString& stamp)
{
    std::map<wxString, std::string> files;
    wxArrayString paths;
    wxDir::GetAllFiles(folder, &paths, "*" + stamp + "*", wxDIR_FILES);
    for (const wxString& path : paths) {
        wxString name = wxFileName(path).GetFullName();
        name.Replace(stamp, "STAMP");
        files[name] = WithoutAnswerTimes(ReadFileBytes(path));
    }
    return files;
}

// The manifest's text without what differs between two runs of the same
// company: its times, its stamp, its place in the folder, and the files' digests (their bytes are
// compared without the answers' times).
std::string ComparableManifest(const wxString& path, const RunManifest& manifest)
{
    std::string text = ReadFileBytes(path);
    for (const wxString& part : {manifest.started, manifest.ended, manifest.stamp, manifest.serviceStarted}) {
        const std::string value(part.utf8_str());
        if (value.empty())
            continue;
        for (size_t at = text.find(value); at != std::string::npos; at = text.find(value, at))
            text.replace(at, value.size(), "X");
    }
    // The run's place among the runs in the folder.
    static const std::regex sequence("\"sequence\" : \\d+");
    static const std::regex digest("\"sha256\" : \"[0-9a-f]{64}\"");
    return std::regex_replace(std::regex_replace(text, digest, "DIGEST"), sequence, "SEQUENCE");
}

class CompleteBackup : public BackupRun {
protected:
    void SetUp() override
    {
        BackupRun::SetUp();
        // Three pages of invoices, the last one short of a full page.
        sandbox.Control(std::string("/_control/size?realm=") + kRealm + "&entity=Invoice&count=2345");
    }
};

TEST_F(CompleteBackup, TheManifestHoldsEachEntitysCountAndTheReads)
{
    EXPECT_EQ(Run(false, true, false), "Downloaded 34 of 34 backup files.") << log.Dump();
    const RunManifest manifest = LoadManifest(manifestPath);
    EXPECT_EQ(manifest.status, RunStatus::Complete);
    for (const ManifestEntity& entity : manifest.entities) {
        SCOPED_TRACE(entity.name.ToStdString());
        const bool single = entity.name == "CompanyInfo" || entity.name == "Preferences";
        EXPECT_EQ(entity.counted, single ? -1 : entity.records);
        EXPECT_FALSE(entity.incomplete);
    }
    const ManifestEntity* invoices = FindEntity(manifest, "Invoice");
    ASSERT_NE(invoices, nullptr);
    EXPECT_EQ(invoices->counted, 2345);
    EXPECT_EQ(invoices->pages, 3);
    // Every request is a read the service meters: the company information,
    // 30 counts and 33 pages.
    EXPECT_EQ(manifest.dataReads, 64);
    EXPECT_EQ(dataReads, DataRequests());
    EXPECT_EQ(VerifyRun(manifestPath).outcome, RunOutcome::Complete);
}

TEST_F(CompleteBackup, EveryAddedEntityTypeIsInEveryForm)
{
    entities = EntitySet::All;
    sandbox.Control(std::string("/_control/usage?realm=") + kRealm + "&reset=1");
    EXPECT_EQ(Run(true, true, true), "Downloaded 117 of 117 backup files.") << log.Dump();
    const RunManifest manifest = LoadManifest(manifestPath);
    EXPECT_EQ(manifest.status, RunStatus::Complete);
    const std::vector<wxString> all = BackupEntities(EntitySet::All);
    const std::vector<wxString> added(all.begin() + 32, all.end());
    EXPECT_EQ(added, (std::vector<wxString>{"CustomerType", "RecurringTransaction", "TaxPayment", "CreditCardPayment",
                                            "ExchangeRate"}));
    for (const wxString& name : added) {
        SCOPED_TRACE(name.ToStdString());
        const ManifestEntity* entity = FindEntity(manifest, name);
        ASSERT_NE(entity, nullptr);
        EXPECT_GT(entity->records, 0);
        EXPECT_EQ(entity->records, entity->counted);
        for (const char* extension : {"xml", "json", "csv"}) {
            wxArrayString files;
            wxDir::GetAllFiles(output.Path() + "/backup", &files, "*-" + name + "-*-1." + extension, wxDIR_FILES);
            EXPECT_EQ(files.size(), 1u) << extension;
        }
    }
    // The run counts its reads as the service does.
    const std::string usage = sandbox.Control(std::string("/_control/usage?realm=") + kRealm);
    EXPECT_NE(usage.find("\"reads\": " + std::to_string(manifest.dataReads)), std::string::npos) << usage;
}

// The company information, the customers' count, then their first page.
const char* const kBeforeFirstPage = "/_control/inject?kind=slow&ms=0&count=2";

TEST_F(CompleteBackup, AShortPageIsAskedForAgainOnce)
{
    sandbox.Control(kBeforeFirstPage);
    sandbox.Control("/_control/inject?kind=short&count=1");
    EXPECT_EQ(Run(true, false, false), "Downloaded 34 of 34 backup files.") << log.Dump();
    const RunManifest manifest = LoadManifest(manifestPath);
    EXPECT_EQ(manifest.status, RunStatus::Complete);
    const ManifestEntity* customers = FindEntity(manifest, "Customer");
    ASSERT_NE(customers, nullptr);
    EXPECT_EQ(customers->records, customers->counted);
    EXPECT_EQ(manifest.dataReads, 65);
    EXPECT_TRUE(log.Warnings().empty()) << log.Dump();
    EXPECT_EQ(VerifyRun(manifestPath).outcome, RunOutcome::Complete);
}

TEST_F(CompleteBackup, APageThatStaysShortLeavesTheBackupIncomplete)
{
    sandbox.Control(kBeforeFirstPage);
    sandbox.Control("/_control/inject?kind=short&count=2");
    EXPECT_EQ(Run(true, false, false), "Downloaded 34 of 34 backup files.") << log.Dump();
    EXPECT_EQ(log.Warnings(), std::vector<wxString>{"QuickBooks Online gave 2 of the 3 Customer records of page 1 "
                                                    "twice: the backup is incomplete."})
        << log.Dump();
    const RunManifest manifest = LoadManifest(manifestPath);
    EXPECT_EQ(manifest.status, RunStatus::Incomplete);
    const ManifestEntity* customers = FindEntity(manifest, "Customer");
    ASSERT_NE(customers, nullptr);
    EXPECT_TRUE(customers->incomplete);
    EXPECT_EQ(customers->records, 2);
    EXPECT_EQ(customers->counted, 3);

    const RunCheck check = VerifyRun(manifestPath);
    EXPECT_EQ(check.outcome, RunOutcome::Incomplete);
    EXPECT_TRUE(check.problems.empty());
    EXPECT_EQ(check.shortEntities, std::vector<wxString>{"short of the service's count: Customer (2 of 3 records)"});
}

TEST_F(CompleteBackup, SideBySideWritesWhatOneAtATimeWrites)
{
    parallel = 1;
    EXPECT_EQ(Run(true, true, true), "Downloaded 102 of 102 backup files.") << log.Dump();
    const RunManifest serial = LoadManifest(manifestPath);
    const int serialReads = dataReads;
    // A folder of its own, so that the second run is no follower of the first.
    const wxString serialFolder = output.Path() + "/serial";
    ASSERT_TRUE(wxRenameFile(output.Path() + "/backup", serialFolder));
    const wxString serialPath = serialFolder + "/" + wxFileName(manifestPath).GetFullName();

    parallel = 10;
    EXPECT_EQ(Run(true, true, true), "Downloaded 102 of 102 backup files.") << log.Dump();
    const RunManifest sideBySide = LoadManifest(manifestPath);
    ASSERT_NE(serial.stamp, sideBySide.stamp);
    EXPECT_EQ(dataReads, serialReads);

    const auto first = FilesOfRun(serialFolder, serial.stamp);
    const auto second = FilesOfRun(output.Path() + "/backup", sideBySide.stamp);
    EXPECT_EQ(first.size(), 103u); // and the manifest
    ASSERT_EQ(first.size(), second.size());
    for (const auto& [name, bytes] : first) {
        SCOPED_TRACE(name.ToStdString());
        if (name.Contains("-Manifest-"))
            continue;
        ASSERT_EQ(second.count(name), 1u);
        EXPECT_TRUE(second.at(name) == bytes);
    }
    EXPECT_EQ(ComparableManifest(serialPath, serial), ComparableManifest(manifestPath, sideBySide));
}

TEST_F(CompleteBackup, ThrottlingAmongRequestsInFlightLosesNothing)
{
    parallel = 10;
    throttleWaitSeconds = 2;
    // The throttles are the injected ones: on a loaded machine the requests
    // let go together after the wait may reach the sandbox closer together
    // than they were sent, and one more throttle would change the reads.
    sandbox.Control("/_control/rate-limit?per_second=0");
    sandbox.Control("/_control/inject?kind=slow&ms=0&count=20");
    sandbox.Control("/_control/inject?kind=throttle&count=8");
    EXPECT_EQ(Run(false, true, false), "Downloaded 34 of 34 backup files.") << log.Dump();
    // The requests throttled in the same burst wait once, all together.
    EXPECT_EQ(listener.messages.count("Throttled by QuickBooks, waiting... (2 seconds)"), 1u);
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();
    const RunManifest manifest = LoadManifest(manifestPath);
    EXPECT_EQ(manifest.status, RunStatus::Complete);
    for (const ManifestEntity& entity : manifest.entities) {
        if (entity.counted >= 0) {
            EXPECT_EQ(entity.records, entity.counted) << entity.name;
        }
    }
    EXPECT_EQ(manifest.dataReads, 64 + 8);
    EXPECT_EQ(VerifyRun(manifestPath).outcome, RunOutcome::Complete);
}

// Page 1 of a type goes out with its count, not after the count's answer:
// with every answer held back, both are asked for.
TEST_F(CompleteBackup, PageOneGoesOutWithItsCount)
{
    parallel = 10;
    sandbox.Control("/_control/inject?kind=slow&ms=0&count=1");
    sandbox.Control("/_control/inject?kind=stall&count=10");
    std::thread canceller([&] {
        while (DataRequests() < 11)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        listener.cancel = true;
    });
    Run(false, true, false);
    canceller.join();
    const std::string requests = sandbox.Control("/_control/requests");
    const wxString first = kEntityNames[1];
    EXPECT_NE(requests.find(BackupCountText(first, wxString()).ToStdString()), std::string::npos) << requests;
    EXPECT_NE(requests.find(BackupQueryText(first, 1, 1000, wxString()).ToStdString()), std::string::npos) << requests;
    EXPECT_EQ(LoadManifest(manifestPath).status, RunStatus::Cancelled);
}

// Several requests at once wait as the service's documentation asks after a
// throttle; the progress says how long, and Cancel still ends the wait.
TEST_F(CompleteBackup, ThrottleWithRequestsInFlightWaitsTheDocumentedMinute)
{
    parallel = 10;
    EXPECT_EQ(WorkerThread(nullptr).throttleWaitSeconds, 60);
    sandbox.Control("/_control/inject?kind=slow&ms=0&count=3");
    sandbox.Control("/_control/inject?kind=throttle&count=1");
    listener.onMessage = [this](const wxString& text) {
        if (text.StartsWith("Throttled by QuickBooks"))
            listener.cancel = true;
    };
    Run(false, true, false);
    EXPECT_EQ(listener.messages.count("Throttled by QuickBooks, waiting... (60 seconds)"), 1u);
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();
    EXPECT_EQ(LoadManifest(manifestPath).status, RunStatus::Cancelled);
}

TEST_F(CompleteBackup, CancelEndsTenRequestsInFlightAtOnce)
{
    parallel = 10;
    // The company information comes; the next ten requests are never answered.
    sandbox.Control("/_control/inject?kind=slow&ms=0&count=1");
    sandbox.Control("/_control/inject?kind=stall&count=10");
    std::chrono::steady_clock::time_point cancelled;
    std::thread canceller([&] {
        while (DataRequests() < 11)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Every one of them waits for its answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancelled = std::chrono::steady_clock::now();
        listener.cancel = true;
    });
    const wxString result = Run(true, false, false);
    const auto ended = std::chrono::steady_clock::now();
    canceller.join();
    EXPECT_EQ(result, "Downloaded 1 of 32 backup files.");
    EXPECT_EQ(DataRequests(), 11);
    // A stalled answer would hold the run for minutes; a second of the
    // transfers' cancel checks, and some room for a loaded machine.
    EXPECT_LT(ended - cancelled, std::chrono::milliseconds(2500));
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();
    EXPECT_EQ(LoadManifest(manifestPath).status, RunStatus::Cancelled);
}

} // namespace
