// The restore plan, its order, the references it rewrites and its journal,
// on hand-made backup runs standing for the backup and the company now.
#include <gtest/gtest.h>

#include <map>

#include <wx/ffile.h>
#include <wx/filename.h>

#include "archive/BackupSource.h"
#include "restore/RecordRefs.h"
#include "restore/RestoreJournal.h"
#include "restore/RestoreOrder.h"
#include "restore/RestorePlanner.h"
#include "restore/RestoreRules.h"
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

struct Books {
    std::map<std::string, std::vector<std::string>> records; // by entity
    std::string closeDate;
    std::string companyID = "4620816365";
};

FixtureRun RunOf(const Books& books, const std::string& stamp)
{
    FixtureRun run;
    run.stamp = stamp;
    run.companyID = books.companyID;
    run.pages.push_back(
        {"CompanyInfo", JsonReadPage("CompanyInfo", "{\"Id\":\"1\",\"CompanyName\":\"Fixture Books\"}"), 0});
    for (const auto& entity : books.records)
        run.pages.push_back({entity.first, JsonQueryPage(entity.first, entity.second)});
    const std::string date = books.closeDate.empty() ? "" : ",\"BookCloseDate\":\"" + books.closeDate + "\"";
    run.pages.push_back({"Preferences", JsonQueryPage("Preferences", {"{\"Id\":\"1\",\"AccountingInfoPrefs\":{\"X\":1" +
                                                                      date + "}}"})});
    return run;
}

struct Planned {
    restore::PlanResult result = restore::PlanResult::Failed;
    restore::RestorePlan plan;
    std::string error;
};

Planned PlanFor(const Books& backupBooks, const Books& companyBooks, restore::PlanOptions options = {})
{
    TempDir folder;
    const wxString backupPath = WriteFixtureRun(folder.Path(), RunOf(backupBooks, "2026-12-01-120000"));
    const wxString companyPath = WriteFixtureRun(folder.Path(), RunOf(companyBooks, "2026-12-31-120000"));
    archive::OpenResult backup = archive::OpenBackup(backupPath, wxString(), false);
    archive::OpenResult company = archive::OpenBackup(companyPath, wxString(), false);
    Planned out;
    if (!backup.source || !company.source) {
        ADD_FAILURE() << backup.error << company.error;
        return out;
    }
    out.result = restore::BuildPlan(*backup.source, *company.source, options, out.plan, out.error);
    return out;
}

// "create Invoice 130" per item, in plan order, for the items not left alone.
std::string Actions(const restore::RestorePlan& plan)
{
    std::string out;
    for (const restore::PlanItem& item : plan.items)
        out += std::string(restore::ActionText(item.action)) + " " + item.entity + " " + item.id +
               (item.matchedId.empty() ? "" : " =" + item.matchedId) + "\n";
    return out;
}

const restore::PlanItem* ItemOf(const restore::RestorePlan& plan, const std::string& entity, const std::string& id)
{
    for (const restore::PlanItem& item : plan.items)
        if (item.entity == entity && item.id == id)
            return &item;
    return nullptr;
}

const char* const kCustomer7 =
    R"({"Id":"7","SyncToken":"2","DisplayName":"Acme","Active":true,"Balance":120.5,"PrimaryEmailAddr":{"Address":"a@acme.example"},"MetaData":{"LastUpdatedTime":"2026-11-01T10:00:00-08:00"}})";
const char* const kItem3 =
    R"({"Id":"3","SyncToken":"0","Name":"Widget","Active":true,"Type":"Service","IncomeAccountRef":{"value":"79","name":"Sales"},"MetaData":{"LastUpdatedTime":"2026-11-01T10:00:00-08:00"}})";
const char* const kInvoice130 =
    R"({"Id":"130","SyncToken":"1","DocNumber":"1037","TxnDate":"2026-11-20","TotalAmt":100.00,"Balance":0,"CustomerRef":{"value":"7","name":"Acme"},"LinkedTxn":[{"TxnId":"131","TxnType":"Payment"}],"Line":[{"Id":"1","LineNum":1,"Amount":100.00,"DetailType":"SalesItemLineDetail","SalesItemLineDetail":{"ItemRef":{"value":"3","name":"Widget"}}}],"MetaData":{"LastUpdatedTime":"2026-11-20T10:00:00-08:00"}})";
const char* const kPayment131 =
    R"({"Id":"131","SyncToken":"0","TxnDate":"2026-11-25","TotalAmt":100.00,"CustomerRef":{"value":"7"},"Line":[{"Amount":100.00,"LinkedTxn":[{"TxnId":"130","TxnType":"Invoice"}]}],"MetaData":{"LastUpdatedTime":"2026-11-25T10:00:00-08:00"}})";

Books DemoBackup()
{
    Books books;
    books.records["Customer"] = {kCustomer7};
    books.records["Item"] = {kItem3};
    books.records["Invoice"] = {kInvoice130};
    books.records["Payment"] = {kPayment131};
    return books;
}

} // namespace

TEST(RestorePlan, TheFourChangedRecordsAndThePaymentsLinkToTheNewInvoice)
{
    Books company;
    company.records["Customer"] = {
        R"({"Id":"7","SyncToken":"3","DisplayName":"Acme","Active":true,"Balance":0,"PrimaryEmailAddr":{"Address":"wrong@acme.example"},"MetaData":{"LastUpdatedTime":"2026-12-30T10:00:00-08:00"}})"};
    company.records["Item"] = {
        R"({"Id":"3","SyncToken":"1","Name":"Widget","Active":false,"Type":"Service","IncomeAccountRef":{"value":"79","name":"Sales"},"MetaData":{"LastUpdatedTime":"2026-12-30T10:00:00-08:00"}})"};
    const Planned planned = PlanFor(DemoBackup(), company);
    ASSERT_EQ(planned.result, restore::PlanResult::Done) << planned.error;
    const restore::RestorePlan& plan = planned.plan;
    // Lists first, the invoice before the payment that links to it.
    EXPECT_EQ(Actions(plan), "update Customer 7\nreactivate Item 3\ncreate Invoice 130\ncreate Payment 131\n");

    const restore::PlanItem* customer = ItemOf(plan, "Customer", "7");
    ASSERT_TRUE(customer);
    EXPECT_EQ(customer->syncToken, "3");
    // Only the member that differs is written; the balance is the service's.
    EXPECT_EQ(archive::ToJson(customer->body), R"({"PrimaryEmailAddr":{"Address":"a@acme.example"}})");
    ASSERT_FALSE(customer->members.empty());

    const restore::PlanItem* item = ItemOf(plan, "Item", "3");
    ASSERT_TRUE(item);
    EXPECT_EQ(archive::ToJson(item->body), R"({"Active":true})");

    // A create leaves out what the service sets, line Ids and the link the
    // payment makes again; the payment keeps its link to the invoice, which
    // the Id map rewrites when the invoice has its new Id.
    const restore::PlanItem* invoice = ItemOf(plan, "Invoice", "130");
    ASSERT_TRUE(invoice);
    EXPECT_EQ(
        archive::ToJson(invoice->body),
        R"({"DocNumber":"1037","TxnDate":"2026-11-20","CustomerRef":{"value":"7","name":"Acme"},)"
        R"("Line":[{"LineNum":1,"Amount":100.00,"DetailType":"SalesItemLineDetail","SalesItemLineDetail":{"ItemRef":{"value":"3","name":"Widget"}}}]})");
    const restore::PlanItem* payment = ItemOf(plan, "Payment", "131");
    ASSERT_TRUE(payment);
    Value body = payment->body;
    restore::IdMap ids;
    ids.Add("Invoice", "130", "145");
    restore::RewriteRefs("Payment", body, ids);
    EXPECT_EQ(archive::ToJson(body),
              R"({"TxnDate":"2026-11-25","TotalAmt":100.00,"CustomerRef":{"value":"7"},)"
              R"("Line":[{"Amount":100.00,"LinkedTxn":[{"TxnId":"145","TxnType":"Invoice"}]}]})");

    // The JSON form keeps what the journal needs to carry the plan out.
    restore::RestorePlan back;
    std::string error;
    ASSERT_TRUE(restore::PlanFromJson(restore::PlanJson(plan, true), back, error)) << error;
    EXPECT_EQ(restore::PlanJson(back, true), restore::PlanJson(plan, true));
    EXPECT_EQ(Actions(back), Actions(plan));
    EXPECT_NE(restore::PlanText(plan).find("create: Invoice 130 (1037)"), std::string::npos) << restore::PlanText(plan);
}

// The plan as people read it and as the journal stores it, to the byte: a
// hand-made plan with every member of an item set somewhere.
TEST(RestorePlan, TextAndJsonFormsToTheByte)
{
    restore::RestorePlan plan;
    plan.backup = "/b/Acme-Manifest-2026-12-01.json";
    plan.backupCompany = "4620816365";
    plan.backupTime = "2026-12-01T12:00:00Z";
    plan.target = "9130350";
    plan.otherCompany = true;
    plan.closingDate = "2026-06-30";
    plan.allowClosedPeriod = true;
    plan.removeAdded = true;
    plan.notes = {"Attachments' files are not compared."};

    restore::PlanItem update;
    update.entity = "Invoice";
    update.id = "130";
    update.action = restore::Action::Update;
    update.reason = "2 members differ";
    update.label = "1037";
    update.closedPeriod = true;
    update.syncToken = "4";
    update.fullUpdate = true;
    update.members.push_back({"TxnDate", Value::String("2026-05-01"), Value::String("2026-05-02")});
    update.members.push_back({"PrivateNote", Value::String("a"), Value()});
    update.body = Json(R"({"TxnDate":"2026-05-01"})");
    restore::PlanItem matched;
    matched.entity = "Customer";
    matched.id = "7";
    matched.matchedId = "58";
    restore::PlanItem unchanged;
    unchanged.entity = "Item";
    unchanged.id = "3";
    restore::PlanItem file;
    file.entity = "Attachable";
    file.id = "900";
    file.action = restore::Action::Create;
    file.ofNewRecord = true;
    file.attachmentFile = "Attachable-900-receipt.pdf";
    restore::PlanItem impossible;
    impossible.entity = "Payment";
    impossible.id = "131";
    impossible.action = restore::Action::Impossible;
    impossible.reason = "its invoice cannot be restored";
    plan.items = {update, matched, unchanged, file, impossible};

    EXPECT_EQ(restore::PlanText(plan), "Restore plan: backup of company 4620816365 taken 2026-12-01T12:00:00Z\n"
                                       "into another company: 9130350\n"
                                       "Closing date: 2026-06-30 (changes on or before it are allowed)\n"
                                       "\n"
                                       "  1 to create\n"
                                       "  1 to update\n"
                                       "  0 to make active again\n"
                                       "  0 to remove\n"
                                       "  2 left as they are\n"
                                       "  1 cannot be restored\n"
                                       "\n"
                                       "update: Invoice 130 (1037) [closed period]\n"
                                       "  2 members differ\n"
                                       "  TxnDate: 2026-05-02 -> 2026-05-01\n"
                                       "  PrivateNote: (none) -> a\n"
                                       "\n"
                                       "none: Customer 7\n"
                                       "\n"
                                       "create: Attachable 900\n"
                                       "\n"
                                       "impossible: Payment 131\n"
                                       "  its invoice cannot be restored\n"
                                       "\n"
                                       "Not restored:\n"
                                       "  Attachments' files are not compared.\n");
    const std::string head =
        R"({"backup":"/b/Acme-Manifest-2026-12-01.json","backupCompany":"4620816365","backupTime":"2026-12-01T12:00:00Z",)"
        R"("target":"9130350","otherCompany":true,"closingDate":"2026-06-30","allowClosedPeriod":true,"removeAdded":true,)"
        R"("counts":{"create":1,"update":1,"reactivate":0,"remove":0,"none":2,"impossible":1},)"
        R"("notes":["Attachments' files are not compared."],"items":[)";
    const std::string members = R"("members":[{"path":"TxnDate","backup":"2026-05-01","company":"2026-05-02"},)"
                                R"({"path":"PrivateNote","backup":"a","company":null}])";
    EXPECT_EQ(
        restore::PlanJson(plan, false),
        head +
            R"({"entity":"Invoice","id":"130","action":"update","reason":"2 members differ","label":"1037",)"
            R"("closedPeriod":true,"fullUpdate":true,)" +
            members +
            R"(},)"
            R"({"entity":"Customer","id":"7","action":"none","reason":"","matchedId":"58"},)"
            R"({"entity":"Item","id":"3","action":"none","reason":""},)"
            R"({"entity":"Attachable","id":"900","action":"create","reason":"","ofNewRecord":true},)"
            R"({"entity":"Payment","id":"131","action":"impossible","reason":"its invoice cannot be restored"}]})");
    const std::string full = restore::PlanJson(plan, true);
    EXPECT_EQ(
        full,
        head +
            R"({"entity":"Invoice","id":"130","action":"update","reason":"2 members differ","label":"1037",)"
            R"("closedPeriod":true,"fullUpdate":true,)" +
            members +
            R"(,"syncToken":"4","attachmentFile":"","body":{"TxnDate":"2026-05-01"}},)"
            R"({"entity":"Customer","id":"7","action":"none","reason":"","matchedId":"58",)"
            R"("syncToken":"","attachmentFile":"","body":null},)"
            R"({"entity":"Item","id":"3","action":"none","reason":"","syncToken":"","attachmentFile":"","body":null},)"
            R"({"entity":"Attachable","id":"900","action":"create","reason":"","ofNewRecord":true,)"
            R"("syncToken":"","attachmentFile":"Attachable-900-receipt.pdf","body":null},)"
            R"({"entity":"Payment","id":"131","action":"impossible","reason":"its invoice cannot be restored",)"
            R"("syncToken":"","attachmentFile":"","body":null}]})");

    // The journal reads back every member it stored.
    restore::RestorePlan back;
    std::string error;
    ASSERT_TRUE(restore::PlanFromJson(full, back, error)) << error;
    EXPECT_EQ(restore::PlanJson(back, true), full);
    EXPECT_EQ(restore::PlanText(back), restore::PlanText(plan));
}

TEST(RestorePlan, SelectionClosedPeriodAndReferencesThatCannotBeMet)
{
    Books company = DemoBackup();
    company.records["Invoice"].clear();
    company.records["Payment"].clear();
    company.records["Customer"].clear(); // gone as well
    company.closeDate = "2026-11-22";

    struct Case {
        const char* what;
        restore::PlanOptions options;
        const char* expected;
    };
    restore::PlanOptions onlyPayment;
    onlyPayment.entities = {"Payment"};
    onlyPayment.ids["Payment"] = {"131"};
    restore::PlanOptions allowed;
    allowed.allowClosedPeriod = true;
    const Case cases[] = {
        // The invoice is dated before the closing date: not restored, and the
        // payment that links to it cannot be either.
        // The closing date itself is a setting, which is not restored.
        {"all", {}, "create Customer 7\nimpossible Invoice 130\nimpossible Payment 131\nimpossible Preferences 1\n"},
        {"closed period allowed", allowed,
         "create Customer 7\ncreate Invoice 130\ncreate Payment 131\nimpossible Preferences 1\n"},
        // Only the payment: its invoice and customer are gone and not restored.
        {"one payment", onlyPayment, "impossible Payment 131\n"},
    };
    for (const Case& c : cases) {
        const Planned planned = PlanFor(DemoBackup(), company, c.options);
        ASSERT_EQ(planned.result, restore::PlanResult::Done) << c.what << ": " << planned.error;
        EXPECT_EQ(Actions(planned.plan), c.expected) << c.what;
    }
    const Planned planned = PlanFor(DemoBackup(), company);
    EXPECT_NE(ItemOf(planned.plan, "Invoice", "130")->reason.find("closing date 2026-11-22"), std::string::npos);
    EXPECT_EQ(ItemOf(planned.plan, "Payment", "131")->reason,
              "it refers to Invoice 130, which is gone from the company and is not restored");
}

TEST(RestorePlan, RemoveAddedAndChangedSince)
{
    Books company = DemoBackup();
    // Added since the backup: a customer, an invoice and the payment of it.
    company.records["Customer"].push_back(
        R"({"Id":"8","SyncToken":"0","DisplayName":"Newco","Active":true,"MetaData":{"LastUpdatedTime":"2026-12-20T10:00:00-08:00"}})");
    company.records["Invoice"].push_back(
        R"({"Id":"140","SyncToken":"4","TxnDate":"2026-12-20","CustomerRef":{"value":"8"},"Line":[],"MetaData":{"LastUpdatedTime":"2026-12-20T10:00:00-08:00"}})");
    company.records["Payment"].push_back(
        R"({"Id":"141","SyncToken":"0","TxnDate":"2026-12-21","CustomerRef":{"value":"8"},"MetaData":{"LastUpdatedTime":"2026-12-21T10:00:00-08:00"}})");
    // Edited: one long ago, one lately.
    company.records["Item"] = {
        R"({"Id":"3","SyncToken":"1","Name":"Widget","Active":true,"Type":"Service","IncomeAccountRef":{"value":"79","name":"Sales"},"Description":"x","MetaData":{"LastUpdatedTime":"2026-11-02T10:00:00-08:00"}})"};
    company.records["Customer"][0] =
        R"({"Id":"7","SyncToken":"3","DisplayName":"Acme","Active":true,"PrimaryEmailAddr":{"Address":"b@acme.example"},"MetaData":{"LastUpdatedTime":"2026-12-30T10:00:00-08:00"}})";

    restore::PlanOptions removing;
    removing.removeAdded = true;
    Planned planned = PlanFor(DemoBackup(), company, removing);
    ASSERT_EQ(planned.result, restore::PlanResult::Done) << planned.error;
    // The payment goes before the invoice it pays, the customer last.
    EXPECT_EQ(Actions(planned.plan), "update Customer 7\nupdate Item 3\nremove Payment 141\nremove Invoice 140\n"
                                     "remove Customer 8\n");
    EXPECT_EQ(ItemOf(planned.plan, "Invoice", "140")->syncToken, "4");
    EXPECT_EQ(ItemOf(planned.plan, "Customer", "8")->reason, "not in the backup: made inactive");
    // The item's description is not in the backup: only writing the whole
    // record clears it.
    EXPECT_TRUE(ItemOf(planned.plan, "Item", "3")->fullUpdate);

    restore::PlanOptions recent;
    recent.changedSince = "2026-12-01";
    planned = PlanFor(DemoBackup(), company, recent);
    EXPECT_EQ(Actions(planned.plan), "update Customer 7\n");
}

TEST(RestorePlan, AnotherCompanyMatchesItsNameListsAndRefusesOneWithTransactions)
{
    Books backup = DemoBackup();
    backup.records["Account"] = {R"({"Id":"79","Name":"Sales","AccountType":"Income","SyncToken":"0"})",
                                 R"({"Id":"80","Name":"Sales","AccountType":"Expense","SyncToken":"0"})",
                                 R"({"Id":"81","Name":"Fees","AccountType":"Income","ParentRef":{"value":"79"}})"};
    backup.records["TaxCode"] = {R"({"Id":"2","Name":"TAX"})", R"({"Id":"5","Name":"Zero-rated"})"};
    Books empty;
    empty.companyID = "9130350000000001";
    empty.records["Account"] = {R"({"Id":"12","Name":"Sales","AccountType":"Income"})"};
    empty.records["TaxCode"] = {R"({"Id":"TAX","Name":"TAX"})"};

    restore::PlanOptions options;
    options.otherCompany = true;
    options.target = empty.companyID;
    Planned planned = PlanFor(backup, empty, options);
    ASSERT_EQ(planned.result, restore::PlanResult::Done) << planned.error;
    // Same name and type is the same account; a tax code is never created,
    // only matched; the child account after its parent.
    EXPECT_EQ(Actions(planned.plan), "none Account 79 =12\ncreate Account 80\ncreate Account 81\n"
                                     "none TaxCode 2 =TAX\nimpossible TaxCode 5\n"
                                     "create Customer 7\ncreate Item 3\ncreate Invoice 130\ncreate Payment 131\n"
                                     "impossible CompanyInfo 1\nimpossible Preferences 1\n");
    EXPECT_TRUE(planned.plan.otherCompany);

    Books busy = empty;
    busy.records["Invoice"] = {kInvoice130};
    planned = PlanFor(backup, busy, options);
    EXPECT_EQ(planned.result, restore::PlanResult::Refused);
    EXPECT_NE(planned.error.find("already has transactions"), std::string::npos) << planned.error;
    options.force = true;
    EXPECT_EQ(PlanFor(backup, busy, options).result, restore::PlanResult::Done);
}

TEST(RestoreOrder, ListsParentsTransactionsLinksAttachablesAndRemovalsLast)
{
    auto item = [](const char* entity, const char* id, restore::Action action, const char* parent = nullptr) {
        restore::PlanItem one;
        one.entity = entity;
        one.id = id;
        one.action = action;
        one.body = Value::Object();
        if (parent)
            one.body.Add("ParentRef", Json(std::string("{\"value\":\"") + parent + "\"}"));
        return one;
    };
    using restore::Action;
    std::vector<restore::PlanItem> items = {
        item("Attachable", "1", Action::Create),    item("Payment", "9", Action::Create),
        item("Invoice", "8", Action::Remove),       item("Payment", "10", Action::Remove),
        item("Customer", "3", Action::Create, "2"), item("Customer", "2", Action::Create, "1"),
        item("Invoice", "5", Action::Create),       item("Customer", "1", Action::Create),
        item("Account", "4", Action::Update),
    };
    restore::OrderPlan(items);
    std::string order;
    for (const restore::PlanItem& one : items)
        order += one.entity + " " + one.id + ", ";
    EXPECT_EQ(order, "Account 4, Customer 1, Customer 2, Customer 3, Invoice 5, Payment 9, Attachable 1, "
                     "Payment 10, Invoice 8, ");
}

TEST(RecordRefs, EveryKindOfReferenceFollowsTheIdMap)
{
    Value record =
        Json(R"({"CustomerRef":{"value":"7","name":"Acme"},"ParentRef":"5","CurrencyRef":{"value":"USD"},)"
             R"("DepositToAccountRef":{"value":"35"},"Line":[{"LinkedTxn":[{"TxnId":"130","TxnType":"Invoice"}],)"
             R"("JournalEntryLineDetail":{"Entity":{"Type":"Vendor","EntityRef":{"value":"7"}}}}],)"
             R"("AttachableRef":[{"EntityRef":{"type":"Invoice","value":"130"}}],"ItemRef":{"value":"3"}})");
    std::string seen;
    restore::ForEachRef("Customer", record, [&](const std::string& entity, const std::string& id, std::string&) {
        seen += entity + " " + id + "; ";
        return false;
    });
    EXPECT_EQ(seen, "Customer 7; Customer 5; Account 35; Invoice 130; Vendor 7; Invoice 130; Item 3; ");

    restore::IdMap ids;
    ids.Add("Customer", "7", "70");
    ids.Add("Customer", "5", "50");
    ids.Add("Invoice", "130", "145");
    restore::RewriteRefs("Customer", record, ids);
    EXPECT_EQ(archive::ToJson(record),
              R"({"CustomerRef":{"value":"70","name":"Acme"},"ParentRef":"50","CurrencyRef":{"value":"USD"},)"
              R"("DepositToAccountRef":{"value":"35"},"Line":[{"LinkedTxn":[{"TxnId":"145","TxnType":"Invoice"}],)"
              R"("JournalEntryLineDetail":{"Entity":{"Type":"Vendor","EntityRef":{"value":"7"}}}}],)"
              R"("AttachableRef":[{"EntityRef":{"type":"Invoice","value":"145"}}],"ItemRef":{"value":"3"}})");
}

TEST(RestoreRules, ReadOnlyMembersAndListsFromXml)
{
    // As read back from XML: one line is no list, numbers are text.
    const Value record = Json(R"({"Id":"4","SyncToken":"3","MetaData":{"CreateTime":"x"},"domain":"QBO",)"
                              R"("TotalAmt":"10.00","Line":{"Id":"1","Amount":"10.00"},"DocNumber":"7"})");
    EXPECT_EQ(archive::ToJson(restore::WritableMembers("Invoice", record)),
              R"({"Line":[{"Amount":"10.00"}],"DocNumber":"7"})");
    // What was paid is written.
    EXPECT_EQ(archive::ToJson(restore::WritableMembers("Payment", record)),
              R"({"TotalAmt":"10.00","Line":[{"Amount":"10.00"}],"DocNumber":"7"})");
    EXPECT_FALSE(restore::NotWritableReason("TaxRate").empty());
    EXPECT_TRUE(restore::NotWritableReason("Invoice").empty());
}

TEST(RestoreJournal, StepsSurviveAndATornLastLineIsTakenAgain)
{
    TempDir folder;
    restore::RestorePlan plan;
    plan.backupCompany = "4620816365";
    plan.target = "4620816365";
    for (const char* id : {"1", "2", "3", "4"}) {
        restore::PlanItem item;
        item.entity = "Invoice";
        item.id = id;
        item.action = restore::Action::Create;
        item.body = Json("{\"DocNumber\":\"" + std::string(id) + "\"}");
        plan.items.push_back(item);
    }
    const wxString path =
        restore::RestoreJournal::PathFor(folder.Path() + "/Books-Manifest-2026-12-01-120000.json", "2027-01-03-101500");
    EXPECT_EQ(wxFileName(path).GetFullName(), "Books-Manifest-2026-12-01-120000-restore-2027-01-03-101500.journal");
    {
        restore::RestoreJournal journal;
        std::string error;
        ASSERT_TRUE(journal.Create(path, plan, error)) << error;
        WriteRequest request{WriteRequest::Kind::Create, "Invoice", "", "qv-1"};
        WriteResult done;
        done.outcome = WriteResult::Outcome::Done;
        done.record = Json(R"({"Id":"201"})");
        journal.SetItem(0);
        journal.Sending(request);
        journal.Answered(request, done);
        WriteResult fault;
        fault.outcome = WriteResult::Outcome::Fault;
        fault.fault = "6140 Duplicate Document Number Error";
        journal.SetItem(1);
        journal.Sending(request);
        journal.Answered(request, fault);
        journal.SetItem(2);
        journal.Sending(request); // then killed
        EXPECT_TRUE(journal.Healthy());
        restore::RestoreJournal second;
        restore::RestorePlan unused;
        EXPECT_FALSE(second.Create(path, plan, error)); // never two journals in one file
    }
    {
        wxFFile file(path, "ab");
        const char torn[] = "{\"item\":3,\"step\":\"answ";
        file.Write(torn, sizeof torn - 1);
    }
    restore::RestoreJournal journal;
    restore::RestorePlan back;
    std::string error;
    ASSERT_EQ(journal.Open(path, back, error), restore::RestoreJournal::OpenResult::Opened) << error;
    EXPECT_EQ(back.items.size(), 4u);
    EXPECT_EQ(journal.State(0).step, restore::ItemState::Step::Done);
    EXPECT_EQ(journal.State(0).newId, "201");
    EXPECT_EQ(journal.State(1).step, restore::ItemState::Step::Failed);
    EXPECT_EQ(journal.State(1).detail, "6140 Duplicate Document Number Error");
    EXPECT_EQ(journal.State(2).step, restore::ItemState::Step::Sent);
    EXPECT_EQ(journal.State(3).step, restore::ItemState::Step::Planned);
    // Steps taken after the resume land on lines of their own.
    journal.SetItem(3);
    journal.Conflict("changed");
    restore::RestoreJournal again;
    ASSERT_EQ(again.Open(path, back, error), restore::RestoreJournal::OpenResult::Opened) << error;
    EXPECT_EQ(again.State(3).step, restore::ItemState::Step::Conflict);
}

TEST(QBWriter, RequestIdsAreStablePerWriteAndTheUploadBodyIsMultipart)
{
    const std::string a = QBWriter::RequestId("4620816365@2026-12-01", "Invoice", "130", "4620816365", "create");
    EXPECT_EQ(a, QBWriter::RequestId("4620816365@2026-12-01", "Invoice", "130", "4620816365", "create"));
    EXPECT_LE(a.size(), 50u);
    for (const std::string& other :
         {QBWriter::RequestId("4620816365@2026-12-02", "Invoice", "130", "4620816365", "create"),
          QBWriter::RequestId("4620816365@2026-12-01", "Invoice", "131", "4620816365", "create"),
          QBWriter::RequestId("4620816365@2026-12-01", "Invoice", "130", "9130350000000001", "create"),
          QBWriter::RequestId("4620816365@2026-12-01", "Invoice", "13", "04620816365", "create")})
        EXPECT_NE(a, other);
    const std::string body =
        QBWriter::UploadBody(Json(R"({"FileName":"r.pdf"})"), "r\".pdf", "application/pdf", "%PDF", "B");
    EXPECT_EQ(body, "--B\r\nContent-Disposition: form-data; name=\"file_metadata_0\"; filename=\"attachment.json\"\r\n"
                    "Content-Type: application/json\r\n\r\n{\"FileName\":\"r.pdf\"}\r\n"
                    "--B\r\nContent-Disposition: form-data; name=\"file_content_0\"; filename=\"r_.pdf\"\r\n"
                    "Content-Type: application/pdf\r\n\r\n%PDF\r\n--B--\r\n");
}
