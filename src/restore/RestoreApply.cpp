#include "restore/RestoreApply.h"

#include "compare/RecordCanon.h"
#include "restore/RecordRefs.h"
#include "restore/RestoreRules.h"

namespace restore {

using archive::Value;

namespace {

std::string Leaf(const Value* value)
{
    return value ? value->text() : std::string();
}

// Whether the company's record already has every member an update writes:
// an update sent before a kill may have been carried out.
bool HasMembers(const Value& record, const Value& body)
{
    for (const Value::Member& member : body.members()) {
        if (member.first == "Line" || member.first == "sparse")
            continue; // new lines get new Ids: compared by the rest
        const Value* now = record.Find(member.first);
        if (!now || compare::ValueDigest(*now) != compare::ValueDigest(member.second))
            return false;
    }
    return true;
}

class Applier {
public:
    Applier(const RestorePlan& plan, RestoreJournal& journal, QBWriter& writer, const ApplyHooks& hooks)
        : plan(plan), journal(journal), writer(writer), hooks(hooks)
    {
    }

    RestoreReport Run()
    {
        for (size_t i = 0; i < plan.items.size(); ++i) {
            const PlanItem& item = plan.items[i];
            if (!item.matchedId.empty())
                ids.Add(item.entity, item.id, item.matchedId);
            const ItemState state = journal.State(i);
            if (state.step == ItemState::Step::Done && item.action == Action::Create)
                ids.Add(item.entity, item.id, state.newId);
        }
        for (size_t i = 0; i < plan.items.size(); ++i) {
            const PlanItem& item = plan.items[i];
            if (hooks.progress)
                hooks.progress(i, plan.items.size(), item.entity + " " + item.id);
            if (!journal.Healthy()) {
                Stop("the journal cannot be written: " + std::string(journal.Path().utf8_str()));
                break;
            }
            const ItemState state = journal.State(i);
            if (Settled(item, state))
                continue;
            if (hooks.cancelled && hooks.cancelled()) {
                Stop("cancelled");
                break;
            }
            journal.SetItem(i);
            Carry(item, state);
        }
        if (hooks.progress)
            hooks.progress(plan.items.size(), plan.items.size(), std::string());
        return report;
    }

private:
    void Stop(const std::string& why)
    {
        report.stopped = true;
        report.stopReason = why;
    }

    RestoreReport::Line LineFor(const PlanItem& item, const std::string& detail = std::string()) const
    {
        return {item.entity, item.id, std::string(), detail};
    }

    std::vector<RestoreReport::Line>& DoneList(Action action)
    {
        switch (action) {
        case Action::Create:
            return report.created;
        case Action::Update:
            return report.updated;
        case Action::Reactivate:
            return report.reactivated;
        case Action::Remove:
            return report.removed;
        case Action::None:
        case Action::Impossible:
            break;
        }
        return report.skipped;
    }

    // An item the plan leaves alone, or one an earlier run finished.
    bool Settled(const PlanItem& item, const ItemState& state)
    {
        if (item.action == Action::None || item.action == Action::Impossible) {
            if (item.action == Action::Impossible || !item.matchedId.empty()) {
                RestoreReport::Line line = LineFor(item, item.reason);
                line.newId = item.matchedId; // the company's record used instead
                report.skipped.push_back(line);
            }
            return true;
        }
        switch (state.step) {
        case ItemState::Step::Done: {
            RestoreReport::Line line = LineFor(item);
            line.newId = item.action == Action::Create ? state.newId : std::string();
            DoneList(item.action).push_back(line);
            return true;
        }
        case ItemState::Step::Failed:
            report.failures.push_back(LineFor(item, state.detail));
            return true;
        case ItemState::Step::Conflict:
            report.conflicts.push_back(LineFor(item, state.detail));
            return true;
        case ItemState::Step::Planned:
        case ItemState::Step::Sent:
        case ItemState::Step::Unanswered:
            break;
        }
        return false;
    }

    std::string RequestId(const PlanItem& item, const std::string& action) const
    {
        return QBWriter::RequestId(plan.BackupKey(), item.entity, item.id, plan.target, action);
    }

    void Carry(const PlanItem& item, const ItemState& state)
    {
        const bool sentBefore = state.step != ItemState::Step::Planned;
        Value body = item.body;
        RewriteRefs(item.entity, body, ids);
        WriteResult result;
        switch (item.action) {
        case Action::Create:
            result = Create(item, body);
            break;
        case Action::Update:
        case Action::Reactivate:
            result = UpdateOf(item, body);
            if (result.outcome == WriteResult::Outcome::Conflict && sentBefore && HasMembers(result.record, body))
                result.outcome = WriteResult::Outcome::Done; // the update sent before the stop was carried out
            break;
        case Action::Remove:
            result = Remove(item, sentBefore);
            break;
        case Action::None:
        case Action::Impossible:
            return;
        }
        Record(item, result);
    }

    WriteResult UpdateOf(const PlanItem& item, const Value& body)
    {
        if (!item.ofNewRecord)
            return writer.Update(item.entity, item.id, item.syncToken, body,
                                 RequestId(item, "update@" + item.syncToken), !item.fullUpdate);
        // The record this restore created: its new Id, and whatever
        // SyncToken it has now.
        const std::string* newId = ids.Find(item.entity, item.id);
        if (!newId) {
            WriteResult result;
            result.outcome = WriteResult::Outcome::Fault;
            result.fault = "the record was not created";
            return result;
        }
        return writer.Update(item.entity, *newId, std::string(), body, RequestId(item, "after-create"));
    }

    WriteResult Create(const PlanItem& item, const Value& body)
    {
        const std::string requestId = RequestId(item, "create");
        if (item.attachmentFile.empty())
            return writer.Create(item.entity, body, requestId);
        std::string bytes;
        if (!hooks.readFile || !hooks.readFile(item.attachmentFile, bytes)) {
            WriteResult result;
            result.outcome = WriteResult::Outcome::Fault;
            result.fault = "the backup's file cannot be read: " + item.attachmentFile;
            return result;
        }
        return writer.Upload(body, Leaf(body.Find("FileName")), Leaf(body.Find("ContentType")), bytes, requestId);
    }

    WriteResult Remove(const PlanItem& item, bool sentBefore)
    {
        const std::string requestId = RequestId(item, "remove@" + item.syncToken);
        WriteResult result;
        if (!IsNameList(item.entity)) {
            result = writer.Delete(item.entity, item.id, item.syncToken, requestId);
            if (result.outcome == WriteResult::Outcome::Gone && sentBefore)
                result.outcome = WriteResult::Outcome::Done; // deleted before the stop
            return result;
        }
        Value inactive = Value::Object();
        inactive.Add("Active", Value::Bool(false));
        result = writer.Update(item.entity, item.id, item.syncToken, inactive, requestId);
        if (result.outcome == WriteResult::Outcome::Conflict && sentBefore && HasMembers(result.record, inactive))
            result.outcome = WriteResult::Outcome::Done;
        return result;
    }

    void Record(const PlanItem& item, const WriteResult& result)
    {
        RestoreReport::Line line = LineFor(item);
        switch (result.outcome) {
        case WriteResult::Outcome::Done:
            if (item.action == Action::Create) {
                line.newId = Leaf(result.record.Find("Id"));
                ids.Add(item.entity, item.id, line.newId);
            }
            DoneList(item.action).push_back(line);
            return;
        case WriteResult::Outcome::Conflict:
            line.detail = "changed in the company since the plan was made (SyncToken " + item.syncToken + ", now " +
                          Leaf(result.record.Find("SyncToken")) + "): left as it is";
            journal.Conflict(line.detail);
            report.conflicts.push_back(line);
            return;
        case WriteResult::Outcome::Gone:
            line.detail = "gone from the company since the plan was made: " + result.fault;
            journal.Conflict(line.detail);
            report.conflicts.push_back(line);
            return;
        case WriteResult::Outcome::Fault:
            line.detail = result.fault;
            report.failures.push_back(line);
            return;
        case WriteResult::Outcome::NoAnswer:
            // The request may have arrived: the journal has it as sent, and
            // a resume sends it again under its requestid. Without answers
            // the rest would fail alike, so the restore stops here.
            line.detail = result.fault.empty() ? "no answer" : result.fault;
            report.failures.push_back(line);
            Stop(hooks.cancelled && hooks.cancelled() ? "cancelled"
                                                      : "no answer from QuickBooks Online: " + line.detail);
            return;
        }
    }

    const RestorePlan& plan;
    RestoreJournal& journal;
    QBWriter& writer;
    const ApplyHooks& hooks;
    IdMap ids;
    RestoreReport report;
};

} // namespace

RestoreReport ApplyPlan(const RestorePlan& plan, RestoreJournal& journal, QBWriter& writer, const ApplyHooks& hooks)
{
    return Applier(plan, journal, writer, hooks).Run();
}

} // namespace restore
