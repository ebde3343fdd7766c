// Reading backups back as records and comparing them, on hand-made runs.
#include <gtest/gtest.h>

#include <map>

#include "archive/BackupSource.h"
#include "compare/Comparison.h"
#include "compare/ComparisonJson.h"
#include "compare/ComparisonText.h"
#include "compare/RecordDiff.h"
#include "support/BackupFixture.h"
#include "support/TempDir.h"

using archive::Value;

namespace {

Value Json(const std::string& text)
{
    Value value;
    std::string error;
    EXPECT_TRUE(archive::FromJson(text, value, error)) << error << ": " << text;
    return value;
}

std::string Prefs(const std::string& closeDate)
{
    const std::string date = closeDate.empty() ? "" : ",\"BookCloseDate\":\"" + closeDate + "\"";
    return "{\"Id\":\"1\",\"SyncToken\":\"0\",\"AccountingInfoPrefs\":{\"UseAccountNumbers\":true" + date + "}}";
}

struct Books {
    std::map<std::string, std::vector<std::string>> records; // by entity
    std::string closeDate;
    std::string company = "{\"Id\":\"1\",\"CompanyName\":\"Fixture Books\",\"CompanyAddr\":{\"Line1\":\"1 Quay\"}}";
};

FixtureRun RunOf(const Books& books, const std::string& stamp)
{
    FixtureRun run;
    run.stamp = stamp;
    run.pages.push_back({"CompanyInfo", JsonReadPage("CompanyInfo", books.company), 0});
    for (const auto& entity : books.records)
        run.pages.push_back({entity.first, JsonQueryPage(entity.first, entity.second)});
    run.pages.push_back({"Preferences", JsonQueryPage("Preferences", {Prefs(books.closeDate)})});
    return run;
}

compare::Comparison CompareRuns(const FixtureRun& olderRun, const FixtureRun& newerRun,
                                const compare::CompareOptions& options = compare::CompareOptions())
{
    TempDir folder;
    const wxString olderPath = WriteFixtureRun(folder.Path(), olderRun);
    const wxString newerPath = WriteFixtureRun(folder.Path(), newerRun);
    archive::OpenResult older = archive::OpenBackup(olderPath, wxString(), false);
    archive::OpenResult newer = archive::OpenBackup(newerPath, wxString(), false);
    EXPECT_TRUE(older.source && newer.source) << older.error << newer.error;
    compare::Comparison comparison;
    if (!older.source || !newer.source)
        return comparison;
    std::string error;
    EXPECT_EQ(compare::Compare(*older.source, *newer.source, options, comparison, error), compare::CompareResult::Done)
        << error;
    return comparison;
}

std::string Describe(const compare::Comparison& comparison)
{
    std::string out;
    for (const compare::RecordChange& change : comparison.changes) {
        out += std::string(compare::ChangeKindText(change.kind)) + " " + change.entity + " " + change.id +
               (change.closedPeriod ? " closed" : "") + "\n";
        for (const compare::MemberChange& member : change.members)
            out += "  " + member.path + ": " + compare::ValueText(member.older) + " -> " +
                   compare::ValueText(member.newer) + "\n";
    }
    return out;
}

const char* const kInvoice130 =
    "{\"Id\":\"130\",\"SyncToken\":\"2\",\"MetaData\":{\"CreateTime\":\"2026-10-01T10:00:00-07:00\","
    "\"LastUpdatedTime\":\"2026-10-01T10:00:00-07:00\"},\"DocNumber\":\"1037\",\"TxnDate\":\"2026-10-01\","
    "\"CustomerRef\":{\"value\":\"12\",\"name\":\"Acme\"},\"TotalAmt\":150.00,"
    "\"Line\":[{\"Id\":\"1\",\"Amount\":50.00,\"SalesItemLineDetail\":{\"Qty\":1}},"
    "{\"Id\":\"2\",\"Amount\":75.00,\"SalesItemLineDetail\":{\"Qty\":3}},"
    "{\"Id\":\"3\",\"Amount\":25.00,\"SalesItemLineDetail\":{\"Qty\":1}},"
    "{\"Amount\":150.00,\"DetailType\":\"SubTotalLineDetail\"}],"
    "\"BillAddr\":{\"Line1\":\"1 Quay\",\"City\":\"Hull\"}}";

} // namespace

TEST(RecordValue, JsonKeepsNumbersAsWrittenAndMemberOrder)
{
    const std::string text = "{\"b\":12.50,\"a\":[true,null,\"x\\\"y\"],\"c\":{\"d\":-0.0e1}}";
    EXPECT_EQ(archive::ToJson(Json(text)), text);
    Value value;
    std::string error;
    EXPECT_FALSE(archive::FromJson("{\"a\":", value, error));
    EXPECT_NE(error.find("not valid JSON"), std::string::npos);
}

// One table of record pairs and the members the comparison names.
TEST(RecordDiff, MemberPathsAndLinesMatchedById)
{
    struct Case {
        const char* what;
        std::string older, newer;
        std::vector<std::string> paths; // "path: old -> new"
    };
    const std::string inv = kInvoice130;
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = inv;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const std::vector<Case> cases = {
        {"sync token and last update alone",
         inv,
         with("\"SyncToken\":\"2\"", "\"SyncToken\":\"3\"")
             .replace(inv.find("\"LastUpdatedTime\":\"2026-10") + 19, 7, "2026-12"),
         {}},
        {"an amount written differently", inv, with("\"TotalAmt\":150.00", "\"TotalAmt\":150.0"), {}},
        // What XML cannot say: an empty list, an empty object, a null.
        {"an empty list and a null are no member, an empty object is an empty element",
         with("\"TxnDate\"", "\"CustomField\":[],\"TxnTaxDetail\":{},\"TxnDate\""),
         with("\"TxnDate\"", "\"PrivateNote\":null,\"TxnTaxDetail\":\"\",\"TxnDate\""),
         {}},
        {"an address line",
         inv,
         with("\"Line1\":\"1 Quay\"", "\"Line1\":\"2 Quay\""),
         {"BillAddr.Line1: 1 Quay -> 2 Quay"}},
        {"a quantity in a line", inv, with("\"Qty\":3", "\"Qty\":4"), {"Line[2].SalesItemLineDetail.Qty: 3 -> 4"}},
        {"a removed first line is one removed line",
         inv,
         with("{\"Id\":\"1\",\"Amount\":50.00,\"SalesItemLineDetail\":{\"Qty\":1}},", ""),
         {"Line[1]: {\"Id\":\"1\",\"Amount\":50.00,\"SalesItemLineDetail\":{\"Qty\":1}} -> (none)"}},
        {"a reference's value",
         inv,
         with("{\"value\":\"12\",\"name\":\"Acme\"}", "{\"value\":\"14\",\"name\":\"Acme\"}"),
         {"CustomerRef.value: 12 -> 14"}},
        {"a member added",
         inv,
         with("\"TxnDate\"", "\"PrivateNote\":\"late\",\"TxnDate\""),
         {"PrivateNote: (none) -> late"}},
        {"the creation time is a change",
         inv,
         with("\"CreateTime\":\"2026-10-01T10", "\"CreateTime\":\"2026-10-02T10"),
         {"MetaData.CreateTime: 2026-10-01T10:00:00-07:00 -> 2026-10-02T10:00:00-07:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> paths;
        for (const compare::MemberChange& m : compare::DiffRecords(Json(c.older), Json(c.newer)))
            paths.push_back(m.path + ": " + compare::ValueText(m.older) + " -> " + compare::ValueText(m.newer));
        EXPECT_EQ(paths, c.paths);
    }
}

TEST(Compare, AddedChangedDeactivatedDeletedAndTheClosedPeriod)
{
    Books before;
    before.closeDate = "2026-10-31";
    before.records["Invoice"] = {
        kInvoice130, "{\"Id\":\"131\",\"SyncToken\":\"0\",\"DocNumber\":\"1038\",\"TxnDate\":\"2026-11-15\","
                     "\"TotalAmt\":10}"};
    before.records["Bill"] = {"{\"Id\":\"40\",\"TxnDate\":\"2026-11-20\",\"TotalAmt\":99.10}",
                              "{\"Id\":\"41\",\"TxnDate\":\"2026-09-01\",\"TotalAmt\":5}"};
    before.records["Customer"] = {"{\"Id\":\"12\",\"DisplayName\":\"Acme\",\"Active\":true}"};
    before.records["Item"] = {"{\"Id\":\"7\",\"Name\":\"Flour\",\"Active\":true,\"SyncToken\":\"1\"}"};
    Books after = before;
    std::string edited = kInvoice130;
    edited.replace(edited.find("\"Qty\":3"), 7, "\"Qty\":4");
    after.records["Invoice"][0] = edited;
    after.records["Bill"].erase(after.records["Bill"].begin() + 1); // Bill 41, dated in the closed period
    after.records["Customer"].push_back("{\"Id\":\"13\",\"DisplayName\":\"Brill Ltd\",\"Active\":true}");
    after.records["Item"][0] = "{\"Id\":\"7\",\"Name\":\"Flour\",\"Active\":false,\"SyncToken\":\"2\"}";
    after.company = "{\"Id\":\"1\",\"CompanyName\":\"Fixture Books\",\"CompanyAddr\":{\"Line1\":\"9 Dock\"}}";

    const compare::Comparison comparison =
        CompareRuns(RunOf(before, "2026-12-01-080000"), RunOf(after, "2026-12-02-080000"));
    EXPECT_EQ(comparison.closingDate, "2026-10-31");
    // Changed records resolved one at a time, while the newer side is read,
    // come out the same.
    compare::CompareOptions tight;
    tight.pendingBudget = 1;
    EXPECT_EQ(Describe(CompareRuns(RunOf(before, "2026-12-01-080000"), RunOf(after, "2026-12-02-080000"), tight)),
              Describe(comparison));
    // Closed-period changes first, then in the order of the run's entity
    // types (here: as the fixture writes them).
    EXPECT_EQ(Describe(comparison), "deleted Bill 41 closed\n"
                                    "changed Invoice 130 closed\n"
                                    "  Line[2].SalesItemLineDetail.Qty: 3 -> 4\n"
                                    "changed CompanyInfo 1\n"
                                    "  CompanyAddr.Line1: 1 Quay -> 9 Dock\n"
                                    "added Customer 13\n"
                                    "deactivated Item 7\n"
                                    "  Active: true -> false\n");
    std::map<std::string, int> counted;
    for (const compare::EntitySummary& s : comparison.summary)
        counted[s.entity] = s.added * 1000 + s.changed * 100 + s.deactivated * 10 + s.deleted;
    EXPECT_EQ(counted["Invoice"], 100);
    EXPECT_EQ(counted["Bill"], 1);
    EXPECT_EQ(counted["Customer"], 1000);
    EXPECT_EQ(counted["Item"], 10);
    EXPECT_EQ(counted["Preferences"], 0);
}

// The newer backup's closing date counts; the older's where the newer has none.
TEST(Compare, ClosingDateOfTheNewerElseTheOlder)
{
    struct Case {
        std::string older, newer, expected;
        bool closed;
    };
    for (const Case& c : std::vector<Case>{{"2026-09-30", "2026-10-31", "2026-10-31", true},
                                           {"2026-10-31", "", "2026-10-31", true},
                                           {"2026-10-31", "2026-09-30", "2026-09-30", false},
                                           {"", "", "", false}}) {
        SCOPED_TRACE(c.older + " / " + c.newer);
        Books before;
        before.closeDate = c.older;
        before.records["Invoice"] = {kInvoice130};
        Books after = before;
        after.closeDate = c.newer;
        std::string edited = kInvoice130;
        after.records["Invoice"][0] = edited.replace(edited.find("\"Qty\":3"), 7, "\"Qty\":5");
        const compare::Comparison comparison =
            CompareRuns(RunOf(before, "2026-12-01-080000"), RunOf(after, "2026-12-02-080000"));
        EXPECT_EQ(comparison.closingDate, c.expected);
        bool closed = false;
        for (const compare::RecordChange& change : comparison.changes)
            if (change.entity == "Invoice")
                closed = change.closedPeriod;
        EXPECT_EQ(closed, c.closed);
    }
}

// The same records written as XML and as JSON are the same records.
TEST(Compare, AnXmlBackupMeetsItsJsonTwin)
{
    FixtureRun xml;
    xml.stamp = "2026-12-01-080000";
    xml.format = "xml";
    xml.pages = {
        {"Invoice",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<IntuitResponse xmlns=\"http://schema.intuit.com/finance/v3\" "
         "time=\"2026-12-31T04:00:00.000-08:00\">\n  <QueryResponse startPosition=\"1\" maxResults=\"1\">\n"
         "    <Invoice domain=\"QBO\" sparse=\"false\">\n      <Id>130</Id>\n      <SyncToken>1</SyncToken>\n"
         "      <TxnDate>2026-10-01</TxnDate>\n      <CustomerRef name=\"Acme\">12</CustomerRef>\n"
         "      <ClassRef>4</ClassRef>\n      <TotalAmt>150.00</TotalAmt>\n      <Line>\n        <Id>1</Id>\n"
         "        <Amount>50.00</Amount>\n      </Line>\n      <Line>\n        <Id>2</Id>\n"
         "        <Amount>100.00</Amount>\n      </Line>\n      <BillAddr>\n        <Line1>1 Quay</Line1>\n"
         "      </BillAddr>\n      <AllowOnline>true</AllowOnline>\n    </Invoice>\n  </QueryResponse>\n"
         "</IntuitResponse>\n",
         1},
        {"Item",
         "<IntuitResponse><QueryResponse><Item><Id>7</Id><Name>Flour &amp; Co</Name><Line><Id>1</Id></Line>"
         "</Item></QueryResponse></IntuitResponse>",
         1},
    };
    FixtureRun json = xml;
    json.stamp = "2026-12-02-080000";
    json.format = "json";
    json.pages = {
        {"Invoice",
         JsonQueryPage(
             "Invoice",
             {"{\"domain\":\"QBO\",\"sparse\":false,\"Id\":\"130\",\"SyncToken\":\"2\",\"TxnDate\":\"2026-10-01\","
              "\"CustomerRef\":{\"value\":\"12\",\"name\":\"Acme\"},\"ClassRef\":{\"value\":\"4\"},"
              "\"TotalAmt\":150,\"Line\":[{\"Id\":\"1\",\"Amount\":50},{\"Id\":\"2\",\"Amount\":100.0}],"
              "\"BillAddr\":{\"Line1\":\"1 Quay\"},\"AllowOnline\":true}"}),
         1},
        {"Item", JsonQueryPage("Item", {"{\"Id\":\"7\",\"Name\":\"Flour & Co\",\"Line\":[{\"Id\":\"1\"}]}"}), 1},
    };
    compare::Comparison same = CompareRuns(xml, json);
    EXPECT_EQ(Describe(same), "");
    EXPECT_EQ(same.summary.size(), 2u);

    json.pages[0].text.replace(json.pages[0].text.find("\"Amount\":100.0"), 14, "\"Amount\":90");
    EXPECT_EQ(Describe(CompareRuns(xml, json)), "changed Invoice 130\n  Line[2].Amount: 100.00 -> 90\n");
}

TEST(OpenBackup, RefusesDamagedIncompleteAndCsvOnlyRuns)
{
    TempDir folder;
    Books books;
    books.records["Invoice"] = {kInvoice130};
    const wxString good = WriteFixtureRun(folder.Path(), RunOf(books, "2026-12-01-080000"));

    // Found by the folder and the time stamp as a backup prints them.
    archive::OpenResult byStamp = archive::OpenBackup(folder.Path(), "2026-12-01-080000", false);
    ASSERT_TRUE(byStamp.source) << byStamp.error;
    EXPECT_EQ(byStamp.source->Description().manifestPath, good.utf8_string());
    EXPECT_EQ(byStamp.source->Description().companyID, "4620816365");
    EXPECT_EQ(archive::OpenBackup(folder.Path(), "2026-12-09-080000", false).failure, archive::OpenFailure::NotFound);
    EXPECT_EQ(archive::OpenBackup(folder.Path(), wxString(), false).failure, archive::OpenFailure::NotFound);

    TempDir damagedFolder;
    const wxString damaged = WriteFixtureRun(damagedFolder.Path(), RunOf(books, "2026-12-01-080000"));
    const wxString page = damagedFolder.File("Fixture_Books-Invoice-2026-12-01-080000.json");
    std::string bytes = ReadFileBytes(page);
    bytes.replace(bytes.find("1037"), 4, "1036");
    WriteFileBytes(page, bytes);
    archive::OpenResult refused = archive::OpenBackup(damaged, wxString(), false);
    EXPECT_FALSE(refused.source);
    EXPECT_EQ(refused.failure, archive::OpenFailure::Damaged);
    EXPECT_EQ(refused.error.rfind("damaged: Fixture_Books-Manifest-2026-12-01-080000.json (\"Fixture Books\"", 0), 0u)
        << refused.error;
    ASSERT_EQ(refused.problems.size(), 1u);
    EXPECT_EQ(refused.problems[0], "changed: Fixture_Books-Invoice-2026-12-01-080000.json (its SHA-256 differs)");
    archive::OpenResult forced = archive::OpenBackup(damaged, wxString(), true);
    ASSERT_TRUE(forced.source);
    EXPECT_EQ(forced.source->Description().status, "damaged");
    int seen = 0;
    std::string error;
    EXPECT_TRUE(forced.source->ForEach(
        "Invoice",
        [&](const std::string& id, const Value& record) {
            EXPECT_EQ(id, "130");
            EXPECT_EQ(record.Find("DocNumber")->text(), "1036");
            return ++seen > 0;
        },
        error));
    EXPECT_EQ(seen, 1);

    TempDir incompleteFolder;
    FixtureRun cut = RunOf(books, "2026-12-01-080000");
    const wxString incomplete = WriteFixtureRun(incompleteFolder.Path(), cut);
    {
        RunManifest manifest;
        wxString why;
        ASSERT_TRUE(ReadManifest(incomplete, manifest, why));
        manifest.status = RunStatus::Cancelled;
        ASSERT_TRUE(WriteManifest(manifest, incomplete));
    }
    EXPECT_EQ(archive::OpenBackup(incomplete, wxString(), false).failure, archive::OpenFailure::Incomplete);
    EXPECT_TRUE(archive::OpenBackup(incomplete, wxString(), true).source);

    TempDir csvFolder;
    FixtureRun csv;
    csv.format = "csv";
    csv.pages = {{"Invoice", "Id,DocNumber\n130,1037\n", 1}};
    const archive::OpenResult csvOnly = archive::OpenBackup(WriteFixtureRun(csvFolder.Path(), csv), wxString(), true);
    EXPECT_EQ(csvOnly.failure, archive::OpenFailure::CsvOnly);
    EXPECT_NE(csvOnly.error.find("only backups in JSON or XML can be compared"), std::string::npos);
}

TEST(ComparisonOutput, JsonShapeAndTextForAPerson)
{
    Books before;
    before.closeDate = "2026-10-31";
    before.records["Invoice"] = {kInvoice130};
    Books after = before;
    after.records["Invoice"].clear();
    after.records["Customer"] = {"{\"Id\":\"13\",\"DisplayName\":\"Brill Ltd\"}"};
    const compare::Comparison comparison =
        CompareRuns(RunOf(before, "2026-12-01-080000"), RunOf(after, "2026-12-02-080000"));

    Value json = Json(compare::ComparisonJson(comparison));
    ASSERT_TRUE(json.Find("older") && json.Find("newer") && json.Find("changes"));
    EXPECT_EQ(json.Find("older")->Find("companyID")->text(), "4620816365");
    EXPECT_EQ(json.Find("closingDate")->text(), "2026-10-31");
    const std::vector<Value>& changes = json.Find("changes")->items();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(archive::ToJson(changes[0]), "{\"entity\":\"Invoice\",\"id\":\"130\",\"kind\":\"deleted\","
                                           "\"closedPeriod\":true,\"label\":\"1037\",\"txnDate\":\"2026-10-01\","
                                           "\"members\":[]}");
    EXPECT_EQ(changes[1].Find("kind")->text(), "added");
    EXPECT_EQ(changes[1].Find("closedPeriod")->text(), "false");

    const std::string text = compare::ComparisonText(comparison);
    EXPECT_NE(text.find("Entity type  added  changed  deactivated  deleted\n"
                        "Customer         1        0            0        0\n"
                        "Invoice          0        0            0        1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("In the closed period (dated on or before 2026-10-31):\n"
                        "  deleted: Invoice 130 \"1037\", dated 2026-10-01\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("added: Customer 13 \"Brill Ltd\"\n"), std::string::npos) << text;
}
