// quillvault-cli restore against the sandbox's companies: a whole backup into
// the empty company and back, the records a user broke put back, a restore
// killed again and again and resumed, and a record changed between the plan
// and the writing of it.
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BuildSettings.h"
#include "Common/UserInteraction.h"
#include "QBCommon/Endpoints.h"
#include "QBCommon/QBLockFile.h"
#include "QBCommon/QBOnline.h"
#include "QBCommon/QBWriter.h"
#include "archive/BackupSource.h"
#include "archive/LiveSource.h"
#include "backup/BackupListener.h"
#include "compare/RecordCanon.h"
#include "compare/RecordDiff.h"
#include "restore/RecordRefs.h"
#include "restore/RestoreApply.h"
#include "restore/RestoreJournal.h"
#include "restore/RestoreOrder.h"
#include "restore/RestorePlanner.h"
#include "restore/RestoreRules.h"
#include "support/CliProfile.h"
#include "support/LogCapture.h"

using archive::Value;

namespace {

const char* const kEmptyRealm = "123146096291791";
const char* const kEmptyCompany = "Juniper Empty Test Co";

Value Json(const std::string& text)
{
    Value value;
    std::string error;
    EXPECT_TRUE(archive::FromJson(text, value, error)) << error << ": " << text.substr(0, 300);
    return value;
}

std::string Member(const Value& object, const char* name)
{
    const Value* value = object.IsObject() ? object.Find(name) : nullptr;
    return value ? value->text() : std::string();
}

// One sandbox and one throwaway user per test: restores change the companies.
class RestoreSandbox : public testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_CLI();
        ASSERT_TRUE(sandbox.Started());
        const RunResult first = AuthoriseThroughTerminal(sandbox, profile, kRealm);
        ASSERT_EQ(first.status, 0) << first.out << first.err;
    }

    std::map<std::string, std::string> Env() const { return profile.Env(sandbox.BaseURL()); }

    std::vector<std::string> WithPassword(std::vector<std::string> args) const
    {
        args.push_back("--password-file");
        args.push_back(Str(profile.PasswordFile()));
        return args;
    }

    // A JSON backup of a stored company; answers its manifest's path.
    std::string Backup(const std::string& company, const TempDir& out)
    {
        const RunResult backup = RunCli(
            WithPassword({"backup", "--company", company, "--format", "json", "--output", Str(out.Path())}), Env());
        EXPECT_EQ(backup.status, 0) << backup.out << backup.err;
        std::smatch manifest;
        if (!std::regex_search(backup.out, manifest, std::regex("Manifest: (.*)\n")))
            return std::string();
        return Str(out.Path()) + "/" + manifest[1].str();
    }

    // Every record of an entity type as the company holds it, inactive ones too.
    std::vector<Value> Records(const std::string& realm, const std::string& entity) const
    {
        const Value answer = Json(sandbox.Control("/_control/records?realm=" + realm + "&entity=" + entity));
        const Value* records = answer.IsObject() ? answer.Find("records") : nullptr;
        return records ? records->items() : std::vector<Value>();
    }

    // The empty company's tax set-up, which the service makes (tax codes
    // and rates cannot be written): the same codes as the demo company's.
    void TaxSetUp() const
    {
        for (const char* entity : {"TaxRate", "TaxCode"})
            sandbox.Control(std::string("/_control/size?realm=") + kEmptyRealm + "&entity=" + entity +
                            "&count=" + std::to_string(Records(kRealm, entity).size()));
    }

    // Enough payment terms for every term the tiny company's records name.
    Sandbox sandbox{{"--profile", "tiny", "--size", "Term=6"}};
    Profile profile;
};

// Someone at the company, writing through the service as any program would:
// connected in this process to the profile's only company.
class CompanyUser {
    // Points this process's data folder at the profile while the client and
    // the credential file, which fix their folders when made, are made.
    struct DataFolder {
        explicit DataFolder(const Profile& profile)
        {
            wxGetEnv("XDG_DATA_HOME", &saved);
            wxSetEnv("XDG_DATA_HOME", profile.Data());
        }
        void Restore() { wxSetEnv("XDG_DATA_HOME", saved); }
        wxString saved;
    };

public:
    CompanyUser(const Profile& profile, const Sandbox& sandbox) : folder(profile)
    {
        lock.SetUserInteraction(&chooser);
        client.SetUserInteraction(&chooser);
        client.SetEndpoints(Endpoints::ForBaseURL(sandbox.BaseURL()));
        wxString password = kPassword;
        connected = lock.Load(Key()) && lock.CheckPassword(password) &&
                    client.Connect(&lock, Key(), wxString::FromUTF8(DecodeConsumerSetting(QV_CONSUMER_SECRET_B64)));
        folder.Restore();
    }

    bool Connected() const { return connected; }
    QBOnline& Client() { return client; }

    Value Read(const std::string& entity, const std::string& id)
    {
        QBWriter writer(client, nullptr, nullptr);
        const WriteResult result = writer.Read(entity, id);
        EXPECT_EQ(result.outcome, WriteResult::Outcome::Done) << entity << " " << id << ": " << result.fault;
        return result.record;
    }

    void Delete(const std::string& entity, const std::string& id)
    {
        QBWriter writer(client, nullptr, nullptr);
        const WriteResult result = writer.Delete(entity, id, Member(Read(entity, id), "SyncToken"), "user-" + id);
        EXPECT_EQ(result.outcome, WriteResult::Outcome::Done) << result.fault;
    }

    void Change(const std::string& entity, const std::string& id, const std::string& members)
    {
        QBWriter writer(client, nullptr, nullptr);
        const WriteResult result = writer.Update(entity, id, Member(Read(entity, id), "SyncToken"), Json(members),
                                                 "user-" + id + "-" + std::to_string(++changes));
        EXPECT_EQ(result.outcome, WriteResult::Outcome::Done) << result.fault;
    }

private:
    static wxString Key() { return wxString::FromUTF8(DecodeConsumerSetting(QV_CONSUMER_KEY_B64)); }

    DataFolder folder;
    LogCapture log;
    FirstCompany chooser;
    QBLockFile lock;
    QBOnline client;
    bool connected = false;
    int changes = 0;
};

// A record as two companies can share it: without what the service gives
// each copy itself (Ids, line Ids, SyncToken, MetaData) and without the
// links a later transaction makes to it, with its references in the other
// company's Ids. Of the members the service computes only the totals count,
// which follow from the record's own lines; balances follow from the whole
// ledger, which holds more than the API lets be written (opening balances),
// and the attachment links name the company. A total counts where the
// `other` record states one too (the sandbox's generated journal entries
// have none).
Value Comparable(const std::string& entity, Value record, const restore::IdMap& ids, const Value& other)
{
    restore::RewriteRefs(entity, record, ids);
    restore::DropBackLinks(entity, record);
    Value out = Value::Object();
    for (const Value::Member& member : record.members()) {
        if (restore::IsReadOnlyMember(entity, member.first) && (member.first != "TotalAmt" || !other.Find("TotalAmt")))
            continue;
        Value child = member.second;
        if (member.first == "Line" && child.IsArray())
            for (Value& line : child.items())
                if (line.IsObject()) {
                    auto& m = line.members();
                    m.erase(std::remove_if(m.begin(), m.end(), [](const Value::Member& x) { return x.first == "Id"; }),
                            m.end());
                }
        out.Add(member.first, std::move(child));
    }
    return out;
}

// The paths in which two records differ, for a failure message.
std::string Differences(const Value& a, const Value& b)
{
    std::string out;
    for (const compare::MemberChange& change : compare::DiffRecords(a, b))
        out += "  " + change.path + ": " + archive::ToJson(change.older) + " / " + archive::ToJson(change.newer) + "\n";
    return out;
}

std::map<std::string, Value> ById(const std::vector<Value>& records)
{
    std::map<std::string, Value> out;
    for (const Value& record : records)
        out[Member(record, "Id")] = record;
    return out;
}

} // namespace

// Done when: a whole backup goes into the empty company, and that company's
// records then equal the original's, member for member, once the Id map is
// applied, for every entity type the service lets be written.
TEST_F(RestoreSandbox, RoundTripIntoTheEmptyCompany)
{
    const RunResult second = AuthoriseThroughTerminal(sandbox, profile, kEmptyRealm);
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    TaxSetUp();
    TempDir out;
    const std::string manifest = Backup(kCompany, out);
    ASSERT_FALSE(manifest.empty());

    RunResult plan =
        RunCli(WithPassword({"restore", manifest, "--to-company", kEmptyRealm, "--plan", "--json"}), Env());
    ASSERT_EQ(plan.status, 0) << plan.out << plan.err;
    const Value planned = Json(plan.out);
    EXPECT_EQ(Member(planned, "target"), kEmptyRealm);
    EXPECT_TRUE(Records(kEmptyRealm, "Invoice").empty()) << "a plan writes nothing";

    RunResult applied =
        RunCli(WithPassword({"restore", manifest, "--to-company", kEmptyRealm, "--apply", "--json"}), Env());
    EXPECT_EQ(applied.status, 0) << applied.out << applied.err;
    const Value report = Json(applied.out);
    EXPECT_TRUE(report.Find("failures") && report.Find("failures")->items().empty()) << applied.out;

    restore::IdMap ids;
    std::set<std::pair<std::string, std::string>> created;
    for (const Value& line : report.Find("created")->items()) {
        ids.Add(Member(line, "entity"), Member(line, "id"), Member(line, "newId"));
        created.insert({Member(line, "entity"), Member(line, "id")});
    }
    for (const Value& line : report.Find("skipped")->items())
        if (!Member(line, "newId").empty())
            ids.Add(Member(line, "entity"), Member(line, "id"), Member(line, "newId"));
    // Nothing planned as impossible but the types the service keeps to itself.
    for (const Value& item : planned.Find("items")->items()) {
        if (Member(item, "action") == "impossible") {
            EXPECT_FALSE(restore::NotWritableReason(Member(item, "entity")).empty()) << archive::ToJson(item);
        }
    }

    // The empty company backed up in turn, and every created record compared.
    TempDir again;
    const std::string copyManifest = Backup(kEmptyCompany, again);
    archive::OpenResult original = archive::OpenBackup(wxString::FromUTF8(manifest), wxString(), false);
    archive::OpenResult copy = archive::OpenBackup(wxString::FromUTF8(copyManifest), wxString(), false);
    ASSERT_TRUE(original.source && copy.source) << original.error << copy.error;
    int compared = 0;
    for (const std::string& entity : original.source->Entities()) {
        if (!restore::NotWritableReason(entity).empty())
            continue;
        std::map<std::string, Value> copies;
        std::string error;
        ASSERT_TRUE(copy.source->ForEach(
            entity,
            [&](const std::string& id, const Value& record) {
                copies[id] = record;
                return true;
            },
            error))
            << error;
        ASSERT_TRUE(original.source->ForEach(
            entity,
            [&](const std::string& id, const Value& record) {
                if (!created.count({entity, id}))
                    return true;
                const std::string* newId = ids.Find(entity, id);
                const auto found = copies.find(*newId);
                EXPECT_NE(found, copies.end()) << entity << " " << id << " -> " << *newId;
                if (found != copies.end()) {
                    const Value then = Comparable(entity, record, ids, found->second);
                    const Value now = Comparable(entity, found->second, restore::IdMap(), record);
                    EXPECT_EQ(compare::ValueDigest(now), compare::ValueDigest(then))
                        << entity << " " << id << " -> " << *newId << "\n"
                        << Differences(then, now);
                    ++compared;
                }
                return true;
            },
            error))
            << error;
    }
    EXPECT_GT(compared, 30);
}

// Done when: an invoice and its payment deleted, a customer edited and an
// item made inactive are exactly what the plan shows, and --apply puts them
// back so that only the new Ids remain as differences.
TEST_F(RestoreSandbox, SelectiveRestoreOfFourBrokenRecords)
{
    TempDir out;
    const std::string manifest = Backup(kCompany, out);
    ASSERT_FALSE(manifest.empty());

    // The invoice a payment pays, and that payment.
    std::string invoiceId, paymentId;
    for (const Value& payment : Records(kRealm, "Payment")) {
        const Value* lines = payment.Find("Line");
        for (const Value& line : lines ? lines->items() : std::vector<Value>())
            if (const Value* links = line.Find("LinkedTxn"))
                for (const Value& link : links->items())
                    if (Member(link, "TxnType") == "Invoice" && invoiceId.empty()) {
                        invoiceId = Member(link, "TxnId");
                        paymentId = Member(payment, "Id");
                    }
    }
    ASSERT_FALSE(invoiceId.empty());
    const std::string customerId = Member(Records(kRealm, "Customer").at(0), "Id");
    std::string itemId;
    for (const Value& item : Records(kRealm, "Item"))
        if (Member(item, "Active") == "true" && itemId.empty())
            itemId = Member(item, "Id");
    ASSERT_FALSE(itemId.empty());
    {
        CompanyUser user(profile, sandbox);
        ASSERT_TRUE(user.Connected());
        user.Delete("Payment", paymentId);
        user.Delete("Invoice", invoiceId);
        user.Change("Customer", customerId, R"({"Notes":"overwritten by a bad import"})");
        user.Change("Item", itemId, R"({"Active":false})");
    }

    RunResult plan = RunCli(WithPassword({"restore", manifest, "--plan", "--json"}), Env());
    ASSERT_EQ(plan.status, 0) << plan.out << plan.err;
    std::string actions;
    const Value planned = Json(plan.out);
    for (const Value& item : planned.Find("items")->items())
        if (Member(item, "action") != "impossible")
            actions += Member(item, "action") + " " + Member(item, "entity") + " " + Member(item, "id") + "\n";
    EXPECT_EQ(actions, "update Customer " + customerId + "\nreactivate Item " + itemId + "\ncreate Invoice " +
                           invoiceId + "\ncreate Payment " + paymentId + "\n")
        << plan.out;
    // The payment's link to the invoice created again.
    EXPECT_NE(plan.out.find("its link to Invoice " + invoiceId + " follows the new Id"), std::string::npos) << plan.out;

    RunResult applied = RunCli(WithPassword({"restore", manifest, "--apply"}), Env());
    ASSERT_EQ(applied.status, 0) << applied.out << applied.err;
    std::smatch newInvoice, newPayment;
    ASSERT_TRUE(std::regex_search(applied.out, newInvoice, std::regex("Invoice " + invoiceId + " -> (\\d+)")))
        << applied.out;
    ASSERT_TRUE(std::regex_search(applied.out, newPayment, std::regex("Payment " + paymentId + " -> (\\d+)")));
    EXPECT_NE(applied.out.find("Journal"), std::string::npos);

    // The new payment pays the new invoice.
    const std::map<std::string, Value> payments = ById(Records(kRealm, "Payment"));
    ASSERT_TRUE(payments.count(newPayment[1].str()));
    EXPECT_NE(archive::ToJson(payments.at(newPayment[1].str()))
                  .find("{\"TxnId\":\"" + newInvoice[1].str() + "\",\"TxnType\":\"Invoice\"}"),
              std::string::npos);

    // What is left between the backup and the company: the records under new Ids.
    RunResult diff = RunCli(WithPassword({"diff", manifest, "--live", "--json", "--quiet"}), Env());
    std::set<std::string> left;
    const Value changes = Json(diff.out);
    for (const Value& change : changes.Find("changes")->items())
        left.insert(Member(change, "kind") + " " + Member(change, "entity") + " " + Member(change, "id"));
    const std::set<std::string> expected = {"deleted Invoice " + invoiceId, "added Invoice " + newInvoice[1].str(),
                                            "deleted Payment " + paymentId, "added Payment " + newPayment[1].str()};
    EXPECT_EQ(left, expected) << diff.out;
}

// Done when: a record changed between the plan and its writing is reported as
// a conflict and left as it is, and the rest is done.
TEST_F(RestoreSandbox, ARecordChangedSinceThePlanIsAConflict)
{
    TempDir out;
    const std::string manifest = Backup(kCompany, out);
    ASSERT_FALSE(manifest.empty());
    const std::vector<Value> customers = Records(kRealm, "Customer");
    ASSERT_GE(customers.size(), 2u);
    const std::string first = Member(customers[0], "Id");
    const std::string second = Member(customers[1], "Id");
    CompanyUser user(profile, sandbox);
    ASSERT_TRUE(user.Connected());
    user.Change("Customer", first, R"({"Notes":"import 1"})");
    user.Change("Customer", second, R"({"Notes":"import 2"})");

    archive::OpenResult backup = archive::OpenBackup(wxString::FromUTF8(manifest), wxString(), false);
    ASSERT_TRUE(backup.source) << backup.error;
    archive::LiveSource now;
    SilentListener listener;
    std::string error;
    ASSERT_EQ(now.Read(user.Client(), &listener, {}, error), archive::LiveSource::Outcome::Read) << error;
    restore::PlanOptions options;
    options.entities = {"Customer"};
    options.ids["Customer"] = {first, second};
    restore::RestorePlan plan;
    ASSERT_EQ(restore::BuildPlan(*backup.source, now.Records(), options, plan, error), restore::PlanResult::Done)
        << error;
    ASSERT_EQ(plan.Count(restore::Action::Update), 2) << restore::PlanText(plan);

    user.Change("Customer", first, R"({"Notes":"edited by hand meanwhile"})");

    TempDir journalFolder;
    restore::RestoreJournal journal;
    ASSERT_TRUE(journal.Create(journalFolder.File("restore.journal"), plan, error)) << error;
    QBWriter writer(user.Client(), &journal, nullptr);
    const restore::RestoreReport report = restore::ApplyPlan(plan, journal, writer, restore::ApplyHooks());
    ASSERT_EQ(report.conflicts.size(), 1u) << restore::ReportText(report);
    EXPECT_EQ(report.conflicts[0].id, first);
    EXPECT_NE(report.conflicts[0].detail.find("changed in the company since the plan was made"), std::string::npos);
    ASSERT_EQ(report.updated.size(), 1u) << restore::ReportText(report);
    EXPECT_EQ(report.updated[0].id, second);
    EXPECT_FALSE(report.Complete());
    EXPECT_EQ(Member(user.Read("Customer", first), "Notes"), "edited by hand meanwhile");
    EXPECT_EQ(Member(user.Read("Customer", second), "Notes"), Member(customers[1], "Notes"));
}

// Done when: a restore stopped, cut off from the service and killed at
// random moments, several times, finishes with --resume and no record exists
// twice.
TEST_F(RestoreSandbox, KilledAgainAndAgainThenResumedCreatesNothingTwice)
{
    const RunResult second = AuthoriseThroughTerminal(sandbox, profile, kEmptyRealm);
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    TaxSetUp();
    TempDir out;
    const std::string manifest = Backup(kCompany, out);
    ASSERT_FALSE(manifest.empty());

    std::mt19937 random(20270103);
    CliProcess first(WithPassword({"restore", manifest, "--to-company", kEmptyRealm, "--apply"}), Env());
    std::smatch journal;
    ASSERT_TRUE(first.WaitForOutput(std::regex("Not restored:"))); // the plan is out
    // First Ctrl+C, which stops at once and says how to go on.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(200, 900)(random)));
    first.Signal(SIGINT);
    RunResult stopped = first.Finish();
    EXPECT_EQ(stopped.status, 6) << stopped.out << stopped.err;
    ASSERT_TRUE(std::regex_search(stopped.err, journal, std::regex("Restore journal: (.*)\n"))) << stopped.err;
    const std::string journalPath = journal[1].str();
    EXPECT_NE(stopped.err.find("quillvault-cli restore --resume \"" + journalPath + "\" goes on from here"),
              std::string::npos)
        << stopped.err;

    // Then the service stops answering in the middle: the restore stops too,
    // to be resumed later.
    {
        CliProcess broken(WithPassword({"restore", "--resume", journalPath}), Env());
        ASSERT_TRUE(broken.WaitForOutput(std::regex("Restoring ")));
        // Every request for a while, the one sent again after a pause too.
        sandbox.Control("/_control/inject?kind=reset&seconds=4");
        const RunResult result = broken.Finish();
        sandbox.Control("/_control/inject?kind=clear");
        EXPECT_EQ(result.status, 12) << result.out << result.err;
        EXPECT_NE(result.out.find("Stopped before the end: no answer from QuickBooks Online"), std::string::npos)
            << result.out;
    }

    RunResult resumed;
    for (int round = 0; round < 4; ++round) {
        CliProcess again(WithPassword({"restore", "--resume", journalPath}), Env());
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(100, 900)(random)));
        again.Signal(SIGKILL);
        again.Finish();
    }
    resumed = RunCli(WithPassword({"restore", "--resume", journalPath}), Env());
    EXPECT_EQ(resumed.status, 0) << resumed.out << resumed.err;

    // Every record of the backup once in the company, no more.
    for (const char* entity : {"Customer", "Vendor", "Item", "Invoice", "Payment", "Bill", "JournalEntry"}) {
        const size_t before = Records(kRealm, entity).size();
        const std::vector<Value> now = Records(kEmptyRealm, entity);
        std::map<std::string, int> names;
        for (const Value& record : now) {
            std::string key = Member(record, "DisplayName") + Member(record, "Name") + Member(record, "DocNumber") +
                              "|" + Member(record, "TxnDate") + "|" + Member(record, "TotalAmt");
            ++names[key];
        }
        EXPECT_EQ(now.size(), before) << entity;
        for (const auto& name : names)
            EXPECT_EQ(name.second, 1) << entity << " " << name.first;
    }
}

// The one door for writes: a repeated create with one requestid makes one
// record, a throttled write is sent again after the wait, the service's fault
// comes back in its words, and an update under a stale SyncToken is not sent.
TEST_F(RestoreSandbox, WritesCarryARequestIdAreThrottledAndCheckTheSyncToken)
{
    CompanyUser user(profile, sandbox);
    ASSERT_TRUE(user.Connected());
    struct Log : WriteLog {
        void Sending(const WriteRequest& request) override { steps += "sending " + request.requestId + "\n"; }
        void Answered(const WriteRequest&, const WriteResult& result) override
        {
            steps += "answered " + Member(result.record, "Id") + "\n";
        }
        std::string steps;
    } log;
    QBWriter writer(user.Client(), &log, nullptr);
    const Value body = Json(R"({"Name":"Rye loaf","Type":"NonInventory","IncomeAccountRef":{"value":"1"}})");
    const size_t before = Records(kRealm, "Item").size();
    sandbox.Control("/_control/inject?kind=throttle&count=2");
    const WriteResult first = writer.Create("Item", body, "qv-test-1");
    ASSERT_EQ(first.outcome, WriteResult::Outcome::Done) << first.fault;
    const WriteResult again = writer.Create("Item", body, "qv-test-1");
    ASSERT_EQ(again.outcome, WriteResult::Outcome::Done) << again.fault;
    EXPECT_EQ(Member(again.record, "Id"), Member(first.record, "Id"));
    EXPECT_EQ(Records(kRealm, "Item").size(), before + 1);
    const std::string id = Member(first.record, "Id");
    EXPECT_EQ(log.steps, "sending qv-test-1\nanswered " + id + "\nsending qv-test-1\nanswered " + id + "\n");

    // Another requestid: the service's own refusal of a second record of that name.
    const WriteResult duplicate = writer.Create("Item", body, "qv-test-2");
    EXPECT_EQ(duplicate.outcome, WriteResult::Outcome::Fault);
    EXPECT_NE(duplicate.fault.find("6240"), std::string::npos) << duplicate.fault;

    const WriteResult stale = writer.Update("Item", id, "7", Json(R"({"Description":"x"})"), "qv-test-3");
    EXPECT_EQ(stale.outcome, WriteResult::Outcome::Conflict);
    EXPECT_EQ(Member(user.Read("Item", id), "SyncToken"), "0");
    const WriteResult gone = writer.Read("Invoice", "99999");
    EXPECT_EQ(gone.outcome, WriteResult::Outcome::Gone);

    // The requests carried the requestid; the reads did not.
    const Value requests = Json(sandbox.Control("/_control/requests"));
    int withId = 0;
    for (const Value& request : requests.items())
        if (const Value* params = request.Find("params"))
            if (const Value* requestId = params->Find("requestid"))
                withId += requestId->text().rfind("qv-test-", 0) == 0;
    EXPECT_EQ(withId, 5); // two throttled, two answered, one refused
}

TEST(CliRestore, BadArgumentsAreRefusedBeforeAnythingIsRead)
{
    REQUIRE_CLI();
    Profile profile;
    TempDir folder;
    const std::string missing = Str(folder.File("none-Manifest-2026-12-31-120000.json"));
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"restore", missing}, "give --plan to see what would be done, or --apply to do it"},
        {{"restore", missing, "--plan", "--apply"}, "give --plan to see what would be done, or --apply to do it"},
        {{"restore", "--plan"}, "give the backup"},
        {{"restore", missing, "--id", "130", "--plan"}, "--id 130 must follow the --entity it belongs to"},
        {{"restore", missing, "--entity", "Invoices", "--plan"}, "unknown entity type 'Invoices'"},
        {{"restore", missing, "--changed-since", "2026-13-01", "--plan"}, "--changed-since wants a date"},
        {{"restore", missing, "--to-company", "1", "--remove-added", "--plan"}, "--remove-added goes with"},
        {{"restore", "--resume", missing, "--apply"}, "--apply does not go with it"},
        {{"restore", "--resume", missing, "--entity", "Invoice"}, "give the journal only"},
        {{"restore", missing, "--plan"}, "no such file"},
    };
    for (const Case& c : cases) {
        const RunResult result = RunCli(c.args, profile.Env(std::string()));
        EXPECT_EQ(result.status, 2) << c.args.back() << ": " << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    // A journal that is not one.
    WriteFileBytes(folder.File("x.journal"), "{\"plan\":1}\n");
    const RunResult result = RunCli({"restore", "--resume", Str(folder.File("x.journal"))}, profile.Env(std::string()));
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find("not a restore journal"), std::string::npos) << result.err;

    const RunResult help = RunCli({"restore", "--help"}, profile.Env(std::string()));
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("  15 restore: some records failed or conflicted"), std::string::npos) << help.out;
}
