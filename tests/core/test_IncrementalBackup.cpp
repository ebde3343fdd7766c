// Incremental backups against the sandbox: only what changed since the
// newest complete backup, the deletions kept, the chain read back as the
// company was, and a full run when the chain cannot go on.
#include <cstdio>
#include <set>
#include <sstream>

#include <wx/ffile.h>

#include "BuildSettings.h"
#include "Common/FileBytes.h"
#include "archive/BackupSource.h"
#include "archive/LiveSource.h"
#include "archive/PageRecords.h"
#include "backup/BaseChain.h"
#include "backup/BatchCounts.h"
#include "backup/ChangeFeed.h"
#include "backup/ManifestVerify.h"
#include "compare/Comparison.h"
#include "support/BackupRunFixture.h"
#include "support/ScriptServer.h"

namespace {

using Keys = std::set<std::pair<std::string, std::string>>; // (entity, Id)

struct Writes {
    Keys changed, deleted, inactive, created;
};

// Changes the sandbox's company through its write side (tests/support/sandbox_writes.py).
Writes Write(const Sandbox& sandbox, const std::string& scenario)
{
    std::vector<std::string> args = {"/usr/bin/python3", SupportScriptPath("sandbox_writes.py"), sandbox.BaseURL()};
    std::istringstream words(scenario);
    for (std::string word; words >> word;)
        args.push_back(word);
    std::string out;
    RunForOutput(args, out);
    archive::Value done;
    std::string error;
    Writes writes;
    EXPECT_TRUE(archive::FromJson(out, done, error)) << error << out;
    const auto keys = [&](const char* name, Keys& into) {
        if (const archive::Value* list = done.Find(name))
            for (const archive::Value& item : list->items())
                into.insert({item.items()[0].text(), item.items()[1].text()});
    };
    keys("changed", writes.changed);
    keys("deleted", writes.deleted);
    keys("inactive", writes.inactive);
    keys("created", writes.created);
    return writes;
}

Keys Union(std::initializer_list<Keys> sets)
{
    Keys all;
    for (const Keys& keys : sets)
        all.insert(keys.begin(), keys.end());
    return all;
}

RunManifest Manifest(const wxString& path)
{
    RunManifest manifest;
    wxString error;
    EXPECT_TRUE(ReadManifest(path, manifest, error)) << error;
    return manifest;
}

// The records an incremental run wrote as changes, in `format`.
Keys ChangedIn(const wxString& manifestPath, const wxString& format)
{
    const RunManifest run = Manifest(manifestPath);
    const wxString folder = wxFileName(manifestPath).GetPath();
    Keys keys;
    for (const ManifestFile& file : run.files) {
        if (file.format != format || !file.name.Contains("-Changes-"))
            continue;
        std::string error;
        const std::string entity = file.entity.utf8_string();
        EXPECT_NE(archive::ReadPageRecords(
                      wxFileName(folder, file.name).GetFullPath(), format == "json", entity,
                      [&](const std::string& id, const archive::Value&) {
                          return keys.insert({entity, id}), true;
                      },
                      error),
                  archive::PageRead::Failed)
            << error;
    }
    return keys;
}

Keys DeletedIn(const wxString& manifestPath)
{
    const RunManifest run = Manifest(manifestPath);
    std::string text, error;
    std::vector<DeletedRecord> deleted;
    EXPECT_TRUE(ReadFileBytes(wxFileName(wxFileName(manifestPath).GetPath(), run.deletedFile).GetFullPath(), text));
    EXPECT_TRUE(ParseDeletedRecords(text, deleted, error)) << error;
    Keys keys;
    for (const DeletedRecord& record : deleted)
        keys.insert({record.entity, record.id});
    return keys;
}

class IncrementalBackup : public BackupRun {
protected:
    void SetUp() override
    {
        BackupRun::SetUp();
        // As the company now is read: every type.
        entities = EntitySet::All;
        for (const char* size : {"Invoice&count=25", "Customer&count=12", "Estimate&count=8"})
            sandbox.Control(std::string("/_control/size?entity=") + size);
    }

    // A full backup, then `scenario`'s writes, then an incremental run.
    Writes FullThenIncremental(const std::string& scenario, bool xml = false)
    {
        incremental = false;
        Run(xml, true, false);
        fullManifest = manifestPath;
        EXPECT_FALSE(fullManifest.empty());
        const Writes writes = Write(sandbox, scenario);
        incremental = true;
        const wxString result = Run(xml, true, false);
        EXPECT_TRUE(result.StartsWith("Downloaded")) << result << log.Dump();
        return writes;
    }

    // Differences between the chain ending in `manifest` and the company now.
    std::vector<compare::RecordChange> ChainAgainstCompany(const wxString& manifest)
    {
        archive::OpenResult chain = archive::OpenBackup(manifest, wxString(), false);
        EXPECT_TRUE(chain.source) << chain.error;
        archive::LiveSource live;
        std::string error;
        if (!chain.source)
            return {};
        EXPECT_EQ(live.Read(connection.client, nullptr, error), archive::LiveSource::Outcome::Read) << error;
        compare::Comparison comparison;
        if (chain.source) {
            EXPECT_EQ(compare::Compare(*chain.source, live.Records(), compare::CompareOptions(), comparison, error),
                      compare::CompareResult::Done)
                << error;
        }
        return comparison.changes;
    }

    wxString fullManifest;
};

std::string Describe(const std::vector<compare::RecordChange>& changes)
{
    std::string out;
    for (const compare::RecordChange& change : changes)
        out += std::string(compare::ChangeKindText(change.kind)) + " " + change.entity + " " + change.id + "\n";
    return out;
}

} // namespace

TEST_F(IncrementalBackup, WritesExactlyTheChangesAndChainsToTheFullBackup)
{
    const Writes writes = FullThenIncremental("mixed", true);
    ASSERT_EQ(writes.changed.size(), 30u);
    ASSERT_EQ(writes.deleted.size(), 5u);
    ASSERT_EQ(writes.inactive.size(), 3u);
    ASSERT_EQ(writes.created.size(), 10u);

    const RunManifest run = Manifest(manifestPath);
    EXPECT_EQ(run.status, RunStatus::Complete);
    ASSERT_TRUE(IsIncremental(run));
    EXPECT_EQ(run.base.name, wxFileName(fullManifest).GetFullName());
    std::uint64_t size = 0;
    std::string sha256;
    ASSERT_TRUE(HashFile(fullManifest, size, sha256));
    EXPECT_EQ(run.base.sha256, sha256);
    EXPECT_TRUE(run.fullReason.empty());

    const Keys expected = Union({writes.changed, writes.inactive, writes.created});
    EXPECT_EQ(ChangedIn(manifestPath, "json"), expected);
    EXPECT_EQ(ChangedIn(manifestPath, "xml"), expected);
    EXPECT_EQ(DeletedIn(manifestPath), writes.deleted);

    RunCheck check = VerifyRun(manifestPath);
    KnownOutcomes known;
    VerifyBaseChain(check, known);
    EXPECT_EQ(check.outcome, RunOutcome::Complete) << DescribeRunCheck(check);

    EXPECT_EQ(Describe(ChainAgainstCompany(manifestPath)), "");

    // The chain's description counts its records: the full backup's, less
    // the deleted ones, with the created ones.
    const archive::OpenResult full = archive::OpenBackup(fullManifest, wxString(), false);
    const archive::OpenResult chain = archive::OpenBackup(manifestPath, wxString(), false);
    ASSERT_TRUE(full.source && chain.source);
    EXPECT_EQ(chain.source->Description().records, full.source->Description().records -
                                                       static_cast<int>(writes.deleted.size()) +
                                                       static_cast<int>(writes.created.size()));
}

TEST_F(IncrementalBackup, ManyChangesInOneSpanAreAllFetched)
{
    const Writes writes = FullThenIncremental("many 1500");
    ASSERT_EQ(writes.created.size(), 1500u);
    EXPECT_EQ(ChangedIn(manifestPath, "json"), writes.created);
    // More than one answer of the feed was needed.
    const std::string requests = sandbox.Control("/_control/requests");
    int feedRequests = 0;
    for (size_t at = requests.find("/cdc"); at != std::string::npos; at = requests.find("/cdc", at + 1))
        ++feedRequests;
    EXPECT_GE(feedRequests, 2);
    EXPECT_EQ(Describe(ChainAgainstCompany(manifestPath)), "");
}

TEST_F(IncrementalBackup, ARecordDeletedAndMadeAgainInOneSpan)
{
    const Writes writes = FullThenIncremental("recreate");
    EXPECT_EQ(DeletedIn(manifestPath), writes.deleted);
    EXPECT_EQ(ChangedIn(manifestPath, "json"), writes.created);
    EXPECT_EQ(Describe(ChainAgainstCompany(manifestPath)), "");
}

TEST_F(IncrementalBackup, ADamagedBaseFailsVerifyAndTheChainIsNotRead)
{
    FullThenIncremental("recreate");
    const RunManifest full = Manifest(fullManifest);
    const wxString page = wxFileName(wxFileName(fullManifest).GetPath(), full.files.back().name).GetFullPath();
    {
        wxFFile file(page, "ab");
        ASSERT_TRUE(file.IsOpened());
        file.Write(wxString(" "));
    }
    RunCheck check = VerifyRun(manifestPath);
    EXPECT_EQ(check.outcome, RunOutcome::Complete); // its own files are whole
    KnownOutcomes known;
    VerifyBaseChain(check, known);
    EXPECT_EQ(check.outcome, RunOutcome::Damaged);
    ASSERT_FALSE(check.problems.empty());
    EXPECT_TRUE(check.problems.back().Contains(wxFileName(fullManifest).GetFullName())) << check.problems.back();

    archive::OpenResult chain = archive::OpenBackup(manifestPath, wxString(), false);
    EXPECT_FALSE(chain.source);
    EXPECT_EQ(chain.failure, archive::OpenFailure::Damaged);
}

TEST_F(IncrementalBackup, AFullRunWhenTheChainCannotGoOn)
{
    struct Case {
        const char* name;
        int maxChain;
        long long advanceSeconds;
        const char* reason;
    };
    const Case cases[] = {
        {"the base is older than the feed reaches", 30, 31 * 86400LL, "more than 30 days ago"},
        {"the chain is as long as allowed", 1, 0, "chain of 1 incremental"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FullThenIncremental("recreate");
        ASSERT_TRUE(IsIncremental(Manifest(manifestPath)));
        if (c.advanceSeconds > 0)
            sandbox.Control("/_control/clock?advance=" + std::to_string(c.advanceSeconds));
        maxChain = c.maxChain;
        incremental = true;
        Run(false, true, false);
        maxChain = 30;
        const RunManifest run = Manifest(manifestPath);
        EXPECT_FALSE(IsIncremental(run));
        EXPECT_EQ(run.status, RunStatus::Complete);
        EXPECT_TRUE(run.fullReason.Contains(c.reason)) << run.fullReason;
    }
}

TEST_F(IncrementalBackup, TypesOutsideTheFeedAreTakenFromTheBaseOnlyWhenUnchanged)
{
    const struct {
        const char* scenario;
        const char* fetched; // the counted type fetched again, or none
        // The run's company information, the feed, the batch request and
        // a page of the type fetched again.
        int reads;
    } cases[] = {
        {"none", "", 3},
        {"time-change", "TimeActivity", 4},
        {"time-delete", "TimeActivity", 4},
        {"time-create", "TimeActivity", 4},
        {"agency-create", "TaxAgency", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        // The writes of the case before fall outside the new base's margin.
        sandbox.Control("/_control/clock?advance=3600");
        FullThenIncremental(c.scenario);
        const RunManifest run = Manifest(manifestPath);
        ASSERT_TRUE(IsIncremental(run));
        std::set<wxString> fetchedCounted;
        for (const wxString& type : run.wholeEntities)
            if (HowChangesAreFetched(type) == ChangeFetch::Counted)
                fetchedCounted.insert(type);
        EXPECT_EQ(fetchedCounted, *c.fetched ? std::set<wxString>{c.fetched} : std::set<wxString>());
        // A type taken from the base has no file in the run.
        for (const ManifestFile& file : run.files)
            if (HowChangesAreFetched(file.entity) == ChangeFetch::Counted) {
                EXPECT_EQ(file.entity, c.fetched) << file.name;
            }
        EXPECT_EQ(run.dataReads, c.reads);
        EXPECT_EQ(Describe(ChainAgainstCompany(manifestPath)), "");
    }
}

TEST(BatchAnswer, EachItemAnsweredOnItsOwn)
{
    const std::string body = BatchQueriesJson({"select count(*) from TaxCode", "select count(*) from TaxRate"});
    EXPECT_EQ(body, "{\"BatchItemRequest\":[{\"bId\":\"1\",\"Query\":\"select count(*) from TaxCode\"},"
                    "{\"bId\":\"2\",\"Query\":\"select count(*) from TaxRate\"}]}");
    const struct {
        const char* name;
        const char* answer;
        bool read;
        std::vector<int> counts;
    } cases[] = {
        {"both counted, in any order",
         R"({"BatchItemResponse":[{"QueryResponse":{"totalCount":4},"bId":"2"},)"
         R"({"QueryResponse":{"totalCount":0},"bId":"1"}],"time":"2027-01-01T10:00:00Z"})",
         true,
         {0, 4}},
        {"a fault and a missing item",
         R"({"BatchItemResponse":[{"Fault":{"Error":[{"code":"4001"}],"type":"ValidationFault"},"bId":"1"}]})",
         true,
         {-1, -1}},
        {"an unknown bId, a count that is no number",
         R"({"BatchItemResponse":[{"QueryResponse":{"totalCount":3},"bId":"3"},)"
         R"({"QueryResponse":{"totalCount":"many"},"bId":"2"}]})",
         true,
         {-1, -1}},
        {"no batch answer", R"({"QueryResponse":{"totalCount":3}})", false, {}},
        {"no JSON", "<IntuitResponse/>", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        archive::Value root;
        std::vector<const archive::Value*> responses;
        std::string error;
        ASSERT_EQ(ReadBatchAnswer(c.answer, 2, root, responses, error), c.read) << error;
        if (c.read) {
            ASSERT_EQ(responses.size(), 2u);
            EXPECT_EQ((std::vector<int>{CountOf(responses[0]), CountOf(responses[1])}), c.counts);
        }
    }
}

TEST(ChainRecordCount, OnlyWhereOneRunHoldsThemAll)
{
    const auto run = [](bool incremental, std::vector<wxString> whole, int records, bool changesFile) {
        BaseChainLink link;
        if (incremental)
            link.manifest.base.name = "base";
        link.manifest.wholeEntities = std::move(whole);
        if (records >= 0) {
            ManifestEntity entity;
            entity.name = "TimeActivity";
            entity.records = records;
            link.manifest.entities.push_back(entity);
        }
        if (changesFile) {
            ManifestFile file;
            file.entity = "TimeActivity";
            link.manifest.files.push_back(file);
        }
        return link;
    };
    const struct {
        const char* name;
        std::vector<BaseChainLink> chain;
        int expected;
    } cases[] = {
        {"a full run", {run(false, {}, 7, true)}, 7},
        {"taken from the full run since", {run(false, {}, 7, true), run(true, {}, -1, false)}, 7},
        {"fetched whole since", {run(false, {}, 7, true), run(true, {"TimeActivity"}, 8, true)}, 8},
        {"changes on top", {run(false, {}, 7, true), run(true, {}, 1, true)}, -1},
        {"not in the full run", {run(false, {}, -1, false)}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChainRecordCount(c.chain, "TimeActivity"), c.expected) << c.name;
}

TEST(ChangeFeedTimes, ParsedWithTheirOffsets)
{
    const struct {
        const char* text;
        long long seconds; // -1: no time
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2016-11-06T14:25:30+01:00", 1478438730},
        {"2016-11-06T05:25:30.123-08:00", 1478438730},
        {"2016-11-06 14:25:30Z", -1},
        {"2016-11-06T14:25:30", -1},
        {"2016-13-06T14:25:30Z", -1},
    };
    for (const auto& c : cases) {
        long long seconds = -1;
        EXPECT_EQ(ParseIsoTime(c.text, seconds), c.seconds >= 0) << c.text;
        if (c.seconds >= 0) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
    }
    EXPECT_EQ(IsoTimeUtc(1478438730), "2016-11-06T13:25:30+00:00");
}

TEST(ChangeCollector, TheNewestFormOfARecordWins)
{
    ChangeCollector collector;
    ChangeCollector::Answer answer;
    std::string error;
    const auto meta = [](const char* time) {
        return std::string("\"MetaData\":{\"LastUpdatedTime\":\"") + time + "\"}";
    };
    // Invoice 7 changed, then deleted; invoice 8 deleted, then (an answer later) there again.
    ASSERT_TRUE(collector.Take("{\"CDCResponse\":[{\"QueryResponse\":[{\"Invoice\":[{\"Id\":\"7\"," +
                                   meta("2027-01-01T10:00:00Z") + "},{\"Id\":\"8\",\"status\":\"Deleted\"," +
                                   meta("2027-01-01T10:00:01Z") + "}],\"startPosition\":1,\"maxResults\":2},{}]}]}",
                               answer, error))
        << error;
    EXPECT_EQ(answer.objects, 2);
    ASSERT_TRUE(collector.Take("{\"CDCResponse\":[{\"QueryResponse\":[{\"Invoice\":[{\"Id\":\"7\",\"status\":"
                               "\"Deleted\"," +
                                   meta("2027-01-01T10:00:02Z") + "},{\"Id\":\"8\"," + meta("2027-01-01T10:00:03Z") +
                                   "}]}]}]}",
                               answer, error))
        << error;
    ASSERT_EQ(collector.Changed("Invoice").size(), 1u);
    EXPECT_EQ(archive::RecordId(*collector.Changed("Invoice")[0]), "8");
    ASSERT_EQ(collector.Deleted().size(), 1u);
    EXPECT_EQ(collector.Deleted()[0].id, "7");
    EXPECT_FALSE(collector.Take("{\"QueryResponse\":{}}", answer, error));
}
