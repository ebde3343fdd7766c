// Restore... in the Backups window against the local sandbox: a deleted
// invoice chosen in the dialog, its plan shown and accepted, written, and
// the report read and saved; Cancel at the plan writes nothing; a restore of
// edited customers cancelled while it writes is resumed from its journal;
// classes copied into another, empty company chosen in the dialog.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/dir.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/progdlg.h>
#include <wx/radiobut.h>
#include <wx/srchctrl.h>
#include <wx/stattext.h>

#include "QBCommon/QBWriter.h"
#include "app/MyLogGui.h"
#include "archive/RecordValue.h"
#include "backup/BackupListener.h"
#include "backup/WorkerThread.h"
#include "gui/DialogDriver.h"
#include "gui/GuiTestSupport.h"
#include "gui/SandboxConnect.h"
#include "support/BackupFixture.h"
#include "support/Sandbox.h"
#include "support/ScriptedInteraction.h"
#include "support/TempDir.h"
#include "ui/BackupsFrame.h"
#include "ui/MainFrame.h"
#include "ui/RestoreDialog.h"
#include "ui/RestorePlanDialog.h"
#include "ui/RestoreReportFrame.h"

using archive::Value;

namespace {

const char* const kRealm = "123146096291789";
// The sandbox's empty company.
const char* const kEmptyRealm = "123146096291791";
const char* const kEmptyCompany = "Juniper Empty Test Co";

Value Json(const std::string& text)
{
    Value value;
    std::string error;
    EXPECT_TRUE(archive::FromJson(text, value, error)) << error;
    return value;
}

std::string Member(const Value& object, const char* name)
{
    const Value* value = object.IsObject() ? object.Find(name) : nullptr;
    return value ? value->text() : std::string();
}

class QuietListener : public BackupListener {
public:
    void SetMessage(wxString) override {}
    bool IsCancelled() override { return false; }
    void QueueWorkerEvent(int) override {}
};

// The row of `list` whose columns 1 and 2 (entity and Id) are these; -1.
long RowOf(wxListCtrl* list, const std::string& entity, const std::string& id, int entityColumn = 1)
{
    for (long row = 0; row < list->GetItemCount(); ++row)
        if (list->GetItemText(row, entityColumn) == entity && list->GetItemText(row, entityColumn + 1) == id)
            return row;
    return -1;
}

class RestoreWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.Started());
        StoreLastPath(output.Path());
        frame = std::make_unique<TestMainFrame>();
        previousLog = wxLog::SetActiveTarget(new MyLogGui);
        ASSERT_TRUE(ConnectToSandbox(frame->get(), sandbox, user));
        QuietListener listener;
        WorkerThread worker(&listener);
        worker.client = &Client();
        worker.outputFolder = output.Path();
        worker.saveJSON = true;
        worker.saveAttachments = false;
        worker.RunHere();
        manifest = worker.GetManifestPath();
        ASSERT_FALSE(manifest.empty());
    }

    void TearDown() override
    {
        if (backups)
            backups->Destroy();
        PumpEvents();
        wxLog::FlushActive();
        frame.reset();
        delete wxLog::SetActiveTarget(previousLog);
    }

    QBOnline& Client() { return (*frame)->GetClient(); }

    std::vector<Value> Records(const std::string& entity, const std::string& realm = kRealm) const
    {
        const Value answer = Json(sandbox.Control("/_control/records?realm=" + realm + "&entity=" + entity));
        const Value* records = answer.IsObject() ? answer.Find("records") : nullptr;
        return records ? records->items() : std::vector<Value>();
    }

    // Invoices no payment pays, which can be deleted on their own.
    std::vector<Value> UnpaidInvoices() const
    {
        std::set<std::string> paid;
        for (const Value& payment : Records("Payment"))
            if (const Value* lines = payment.Find("Line"))
                for (const Value& line : lines->items())
                    if (const Value* links = line.Find("LinkedTxn"))
                        for (const Value& link : links->items())
                            paid.insert(Member(link, "TxnId"));
        std::vector<Value> out;
        for (const Value& invoice : Records("Invoice"))
            if (!paid.count(Member(invoice, "Id")))
                out.push_back(invoice);
        return out;
    }

    void Delete(const std::string& entity, const std::string& id)
    {
        QBWriter writer(Client(), nullptr, nullptr);
        const WriteResult gone = writer.Delete(entity, id, Member(Read(entity, id), "SyncToken"), "user-delete-" + id);
        ASSERT_EQ(gone.outcome, WriteResult::Outcome::Done) << gone.fault;
    }

    Value Read(const std::string& entity, const std::string& id)
    {
        QBWriter writer(Client(), nullptr, nullptr);
        const WriteResult now = writer.Read(entity, id);
        EXPECT_EQ(now.outcome, WriteResult::Outcome::Done) << now.fault;
        return now.record;
    }

    void Change(const std::string& entity, const std::string& id, const std::string& members)
    {
        QBWriter writer(Client(), nullptr, nullptr);
        const WriteResult done =
            writer.Update(entity, id, Member(Read(entity, id), "SyncToken"), Json(members), "user-change-" + id);
        ASSERT_EQ(done.outcome, WriteResult::Outcome::Done) << done.fault;
    }

    int Writes() const
    {
        return std::stoi(Member(Json(sandbox.Control("/_control/usage?realm=" + std::string(kRealm))), "writes"));
    }

    wxArrayString Journals() const
    {
        wxArrayString found;
        wxDir::GetAllFiles(output.Path(), &found, "*.journal", wxDIR_FILES);
        return found;
    }

    void OpenBackups()
    {
        backups = new BackupsFrame(frame->get(), output.Path());
        backups->Show();
        ASSERT_TRUE(WaitUntil([&] { return backups->ChecksDone(); }, 30));
        ASSERT_EQ(backups->Runs()->GetItemCount(), 1);
        backups->Select({0});
    }

    // The dialog's answer: only `records` of `entity`, each found by
    // searching for its `known` member, as a user remembers it.
    std::function<void(RestoreDialog*)> Choose(const std::string& entity, const std::vector<Value>& records,
                                               const char* known, const wxString& shot)
    {
        return [entity, records, known, shot](RestoreDialog* dialog) {
            PressNamed(dialog, "noEntities");
            for (const Value& record : records) {
                dialog->Search()->SetValue(wxString::FromUTF8(Member(record, known)));
                PumpEvents();
                const long row = RowOf(dialog->RecordList(), entity, Member(record, "Id"), 0);
                ASSERT_GE(row, 0) << Member(record, known);
                dialog->RecordList()->CheckItem(row, true);
            }
            wxCheckListBox* types = dialog->EntityList();
            int checked = 0;
            for (unsigned i = 0; i < types->GetCount(); ++i)
                checked += types->IsChecked(i) ? 1 : 0;
            EXPECT_EQ(checked, 1) << "ticking a record ticks its type";
            EXPECT_TRUE(types->IsChecked(static_cast<unsigned>(types->FindString(entity))));
            PumpEvents();
            if (!shot.empty())
                SaveScreenshot(dialog, shot);
        };
    }

    RestoreReportFrame* WaitForReport()
    {
        RestoreReportFrame* report = nullptr;
        WaitUntil(
            [&] {
                report = wxDynamicCast(wxWindow::FindWindowByName("restoreReport", backups), RestoreReportFrame);
                return report != nullptr;
            },
            120);
        return report;
    }

    ScriptedInteraction user;
    Sandbox sandbox{{"--profile", "tiny"}};
    TempDir output;
    std::unique_ptr<TestMainFrame> frame;
    wxLog* previousLog = nullptr;
    wxString manifest;
    BackupsFrame* backups = nullptr;
    DialogDriver dialogs;
};

} // namespace

TEST_F(RestoreWindow, ADeletedInvoiceIsChosenPlannedConfirmedAndPutBack)
{
    const std::vector<Value> unpaid = UnpaidInvoices();
    ASSERT_FALSE(unpaid.empty());
    const Value invoice = unpaid.front();
    const std::string id = Member(invoice, "Id");
    const std::string number = Member(invoice, "DocNumber");
    Delete("Invoice", id);
    const int writesBefore = Writes();
    OpenBackups();
    SaveScreenshot(backups, "restore-backups-window");

    wxString question;
    dialogs.Dialog<RestoreDialog>("Restore", Choose("Invoice", {invoice}, "DocNumber", "restore-dialog"),
                                  wxEmptyString);
    dialogs.Dialog<RestorePlanDialog>(
        "Restore Plan",
        [&](RestorePlanDialog* plan) {
            EXPECT_EQ(plan->Counts()->GetItemText(0, 0), "create again");
            EXPECT_EQ(plan->Counts()->GetItemText(0, 1), "1");
            for (long row = 1; row < 4; ++row)
                EXPECT_EQ(plan->Counts()->GetItemText(row, 1), "0") << row;
            const long row = RowOf(plan->Items(), "Invoice", id);
            ASSERT_GE(row, 0);
            EXPECT_EQ(plan->Items()->GetItemText(row, 0), "create again");
            EXPECT_EQ(plan->Items()->GetItemText(row, 3), wxString::FromUTF8(number));
            question = plan->QuestionLabel()->GetLabelText();
            EXPECT_EQ(Writes(), writesBefore) << "a plan writes nothing";
            SaveScreenshot(plan, "restore-plan");
        },
        wxEmptyString, wxID_OK);
    PressNamed(backups, "restore");
    RestoreReportFrame* report = WaitForReport();
    ASSERT_NE(report, nullptr) << "still expected: " << dialogs.Remaining().utf8_str().data();
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(question, "Restore 1 record into " + Client().GetCompanyName() + "?");
    report->Show();
    PumpEvents();
    SaveScreenshot(report, "restore-report");

    // The report: one invoice created under a new Id.
    EXPECT_EQ(report->Outcome()->GetLabel(), "Everything the plan said was done.");
    EXPECT_EQ(report->Summary()->GetItemText(0, 0), "Created");
    EXPECT_EQ(report->Summary()->GetItemText(0, 1), "1");
    wxListCtrl* lines = report->Lines();
    const long row = RowOf(lines, "Invoice", id);
    ASSERT_GE(row, 0);
    const std::string newId = std::string(lines->GetItemText(row, 3).utf8_str());
    EXPECT_FALSE(newId.empty());
    EXPECT_NE(newId, id);

    // The company has it again, under the new Id, with its number.
    bool found = false;
    for (const Value& now : Records("Invoice"))
        found = found || (Member(now, "Id") == newId && Member(now, "DocNumber") == number &&
                          Member(now, "TotalAmt") == Member(invoice, "TotalAmt"));
    EXPECT_TRUE(found) << newId;
    EXPECT_EQ(Writes(), writesBefore + 1);
    EXPECT_EQ(Journals().size(), 1u);

    TempDir saved;
    ASSERT_TRUE(report->SaveAs(saved.File("report.csv")));
    const std::string csv = ReadFileBytes(saved.File("report.csv"));
    EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), "Result,Entity,Id,New Id,Detail\r\n");
    EXPECT_NE(csv.find("Created,Invoice," + id + "," + newId + ",\r\n"), std::string::npos) << csv;
}

TEST_F(RestoreWindow, CancelAtThePlanWritesNothing)
{
    const Value invoice = UnpaidInvoices().at(0);
    Delete("Invoice", Member(invoice, "Id"));
    const int writesBefore = Writes();
    const size_t invoicesBefore = Records("Invoice").size();
    OpenBackups();

    dialogs.Dialog<RestoreDialog>("Restore", Choose("Invoice", {invoice}, "DocNumber", wxEmptyString), wxEmptyString);
    dialogs.Dialog<RestorePlanDialog>(
        "Restore Plan",
        [](RestorePlanDialog* plan) {
            auto* cancel = wxDynamicCast(plan->FindWindow(wxID_CANCEL), wxButton);
            ASSERT_NE(cancel, nullptr);
            EXPECT_TRUE(plan->GetDefaultItem() == cancel) << "Enter alone does not write";
        },
        wxEmptyString, wxID_CANCEL);
    PressNamed(backups, "restore");
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Done() && !backups->RestoreRunning(); }, 120))
        << "still expected: " << dialogs.Remaining().utf8_str().data();
    WaitUntil([] { return false; }, 1);

    EXPECT_EQ(backups->GetStatusBar()->GetStatusText(), "The restore was cancelled at its plan: nothing was written.");
    EXPECT_EQ(wxWindow::FindWindowByName("restoreReport", backups), nullptr);
    EXPECT_EQ(Writes(), writesBefore);
    EXPECT_EQ(Records("Invoice").size(), invoicesBefore);
    EXPECT_TRUE(Journals().empty()) << "no journal for a restore that never started";
}

TEST_F(RestoreWindow, ARestoreCancelledWhileWritingIsResumedFromItsJournal)
{
    // A bad import overwrote the notes of every customer.
    const std::vector<Value> customers = Records("Customer");
    const int edited = static_cast<int>(customers.size());
    ASSERT_GE(edited, 3);
    for (const Value& customer : customers)
        Change("Customer", Member(customer, "Id"), R"({"Notes":"overwritten by a bad import"})");
    OpenBackups();

    dialogs.Dialog<RestoreDialog>("Restore", Choose("Customer", customers, "DisplayName", wxEmptyString),
                                  wxEmptyString);
    dialogs.Dialog<RestorePlanDialog>(
        "Restore Plan",
        [edited](RestorePlanDialog* plan) {
            EXPECT_EQ(plan->Counts()->GetItemText(1, 0), "update");
            EXPECT_EQ(plan->Counts()->GetItemText(1, 1), wxString::Format("%d", edited));
            plan->Items()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            PumpEvents();
            ASSERT_GE(plan->Members()->GetItemCount(), 1);
            EXPECT_EQ(plan->Members()->GetItemText(0, 0), "Notes");
            EXPECT_EQ(plan->Members()->GetItemText(0, 1), "overwritten by a bad import");
            EXPECT_TRUE(plan->Detail()->GetLabel().StartsWith("update: Customer "));
            SaveScreenshot(plan, "restore-plan-updates");
        },
        wxEmptyString, wxID_OK);
    PressNamed(backups, "restore");
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Done(); }, 120)) << dialogs.Remaining().utf8_str().data();
    // Every write takes a while; Cancel comes in the middle.
    sandbox.Control("/_control/inject?kind=slow&ms=700&seconds=60");
    wxProgressDialog* progress = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            progress = backups->RestoreProgress();
            return progress != nullptr && backups->RestoreRunning();
        },
        10));
    WaitUntil([] { return false; }, 2);
    SaveScreenshot(progress, "restore-progress");
    ClickButton(progress, wxID_CANCEL);
    RestoreReportFrame* stopped = WaitForReport();
    ASSERT_NE(stopped, nullptr);
    EXPECT_TRUE(stopped->Outcome()->GetLabel().StartsWith("The restore stopped before the end (cancelled)"))
        << stopped->Outcome()->GetLabel();
    const int updated = std::stoi(std::string(stopped->Summary()->GetItemText(1, 1).utf8_str()));
    EXPECT_LT(updated, edited);
    stopped->Show();
    PumpEvents();
    SaveScreenshot(stopped, "restore-report-stopped");
    stopped->Destroy();
    PumpEvents();
    sandbox.Control("/_control/inject?kind=clear");
    ASSERT_EQ(Journals().size(), 1u);

    // Restore... again: the journal left behind is offered first.
    const wxString journal = Journals()[0];
    dialogs.MessageBoxWhere(
        "Restore",
        [&](const wxString& text) {
            return text.StartsWith("A restore from this backup into ") &&
                   text.Contains(wxString::Format("%d of its records are still to be written", edited - updated)) &&
                   text.Contains(journal);
        },
        "the offer to resume", wxID_YES);
    PressNamed(backups, "restore");
    RestoreReportFrame* finished = WaitForReport();
    ASSERT_NE(finished, nullptr) << dialogs.Remaining().utf8_str().data();
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(finished->Outcome()->GetLabel(), "Everything the plan said was done.");
    EXPECT_EQ(finished->Summary()->GetItemText(1, 1), wxString::Format("%d", edited))
        << "the report counts the earlier run's records too";
    for (const Value& customer : customers)
        EXPECT_EQ(Member(Read("Customer", Member(customer, "Id")), "Notes"), Member(customer, "Notes"));
    EXPECT_EQ(Journals().size(), 1u) << "the resume goes on in the same journal";
}

TEST_F(RestoreWindow, ClassesGoIntoAnotherCompanyChosenInTheDialog)
{
    QBOnline other;
    ASSERT_TRUE(AuthoriseAnotherCompany(frame->get(), sandbox, user, other, kEmptyRealm));
    other.Disconnect();
    EXPECT_EQ(Client().GetRealmID(), kRealm) << "the window stays with its company";
    const std::vector<Value> classes = Records("Class");
    ASSERT_FALSE(classes.empty());
    ASSERT_TRUE(Records("Class", kEmptyRealm).empty());
    OpenBackups();

    wxArrayString offered;
    dialogs.Dialog<RestoreDialog>(
        "Restore",
        [&](RestoreDialog* dialog) {
            PressNamed(dialog, "noEntities");
            wxCheckListBox* types = dialog->EntityList();
            types->Check(static_cast<unsigned>(types->FindString("Class")));
            offered = dialog->OtherChoice()->GetStrings();
            ASSERT_TRUE(dialog->OtherTarget()->IsEnabled());
            dialog->OtherTarget()->SetValue(true);
            wxCommandEvent chosen(wxEVT_RADIOBUTTON, dialog->OtherTarget()->GetId());
            dialog->OtherTarget()->ProcessWindowEvent(chosen);
            dialog->OtherChoice()->SetStringSelection(kEmptyCompany);
            EXPECT_FALSE(dialog->RemoveAdded()->IsEnabled()) << "nothing was added to another company since";
            SaveScreenshot(dialog, "restore-dialog-other-company");
        },
        wxEmptyString);
    wxString heading, question;
    dialogs.Dialog<RestorePlanDialog>(
        "Restore Plan",
        [&](RestorePlanDialog* plan) {
            EXPECT_EQ(plan->Counts()->GetItemText(0, 1), wxString::Format("%d", static_cast<int>(classes.size())));
            question = plan->QuestionLabel()->GetLabelText();
            SaveScreenshot(plan, "restore-plan-other-company");
        },
        wxEmptyString, wxID_OK);
    PressNamed(backups, "restore");
    RestoreReportFrame* report = WaitForReport();
    ASSERT_NE(report, nullptr) << dialogs.Remaining().utf8_str().data();
    EXPECT_EQ(offered, wxArrayString(1, wxString(kEmptyCompany))) << "the stored companies but the backed-up one";
    EXPECT_EQ(question,
              wxString::Format("Restore %d records into %s?", static_cast<int>(classes.size()), kEmptyCompany));
    EXPECT_EQ(report->Outcome()->GetLabel(), "Everything the plan said was done.");

    std::set<std::string> names, copied;
    for (const Value& record : classes)
        names.insert(Member(record, "Name"));
    for (const Value& record : Records("Class", kEmptyRealm))
        copied.insert(Member(record, "Name"));
    EXPECT_EQ(copied, names);
    EXPECT_EQ(Records("Class").size(), classes.size()) << "the backed-up company is left alone";
}
