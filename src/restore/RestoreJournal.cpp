#include "restore/RestoreJournal.h"

#include <wx/filename.h>

#include "Common/FileBytes.h"
#include "Common/FileReplace.h"

namespace restore {

using archive::Value;

namespace {

const char* const kMagic = "quillvaultRestoreJournal";

std::string Member(const Value& object, const char* name)
{
    const Value* value = object.IsObject() ? object.Find(name) : nullptr;
    return value ? value->text() : std::string();
}

const char* OutcomeText(WriteResult::Outcome outcome)
{
    switch (outcome) {
    case WriteResult::Outcome::Done:
        return "done";
    case WriteResult::Outcome::Conflict:
        return "conflict";
    case WriteResult::Outcome::Gone:
        return "gone";
    case WriteResult::Outcome::Fault:
        return "fault";
    case WriteResult::Outcome::NoAnswer:
        return "unanswered";
    }
    return "unanswered";
}

} // namespace

wxString RestoreJournal::PathFor(const wxString& manifest, const wxString& stamp)
{
    wxFileName name(manifest);
    name.SetName(name.GetName() + "-restore-" + stamp);
    name.SetExt("journal");
    return name.GetFullPath();
}

ItemState RestoreJournal::State(size_t item) const
{
    const auto found = states.find(item);
    return found == states.end() ? ItemState() : found->second;
}

bool RestoreJournal::Create(const wxString& journalPath, const RestorePlan& plan, std::string& error)
{
    path = journalPath;
    if (wxFileName::Exists(path)) {
        error = "the journal exists already: " + std::string(path.utf8_str());
        return false;
    }
    if (!file.Open(path, wxFile::write_excl, wxS_IRUSR | wxS_IWUSR)) {
        error = "cannot create the journal " + std::string(path.utf8_str());
        return false;
    }
    Append(std::string("{\"") + kMagic + "\":1,\"plan\":" + PlanJson(plan, true) + "}");
    // The new file's name must survive a power cut too.
    if (healthy)
        healthy = SyncFolder(wxFileName(path).GetPath());
    if (!healthy)
        error = "cannot write the journal " + std::string(path.utf8_str());
    return healthy;
}

RestoreJournal::OpenResult RestoreJournal::Open(const wxString& journalPath, RestorePlan& plan, std::string& error)
{
    path = journalPath;
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) {
        error = "cannot read the journal " + std::string(path.utf8_str());
        return OpenResult::NotAJournal;
    }
    const size_t firstEnd = bytes.find('\n');
    Value head;
    if (firstEnd == std::string::npos || !archive::FromJson(std::string_view(bytes).substr(0, firstEnd), head, error) ||
        !head.IsObject() || !head.Find(kMagic) || !head.Find("plan")) {
        error = "not a restore journal: " + std::string(path.utf8_str());
        return OpenResult::NotAJournal;
    }
    if (!PlanFromJson(archive::ToJson(*head.Find("plan")), plan, error))
        return OpenResult::NotAJournal;
    size_t start = firstEnd + 1;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            break; // cut short by a kill: the step it told of is taken again
        Apply(bytes.substr(start, end - start));
        start = end + 1;
    }
    if (!file.Open(path, wxFile::write_append)) {
        error = "cannot write to the journal " + std::string(path.utf8_str());
        return OpenResult::Unwritable;
    }
    // A torn last line would join the next one: start on a fresh line.
    if (start < bytes.size())
        Append(std::string());
    if (!healthy)
        error = "cannot write to the journal " + std::string(path.utf8_str());
    return healthy ? OpenResult::Opened : OpenResult::Unwritable;
}

void RestoreJournal::Apply(const std::string& line)
{
    Value step;
    std::string error;
    if (!archive::FromJson(line, step, error) || !step.IsObject())
        return;
    const std::string item = Member(step, "item");
    if (item.empty())
        return;
    ItemState& state = states[std::stoul(item)];
    const std::string kind = Member(step, "step");
    if (kind == "sent") {
        state.step = ItemState::Step::Sent;
    } else if (kind == "conflict") {
        state.step = ItemState::Step::Conflict;
        state.detail = Member(step, "detail");
    } else if (kind == "answered") {
        const std::string outcome = Member(step, "outcome");
        state.detail = Member(step, "detail");
        if (outcome == "done") {
            state.step = ItemState::Step::Done;
            state.newId = Member(step, "newId");
        } else if (outcome == "unanswered") {
            state.step = ItemState::Step::Unanswered;
        } else if (outcome == "conflict") {
            state.step = ItemState::Step::Conflict;
        } else {
            state.step = ItemState::Step::Failed;
        }
    }
}

void RestoreJournal::Append(const std::string& line)
{
    if (!healthy)
        return;
    const std::string text = line + "\n";
    healthy = file.IsOpened() && file.Write(text.data(), text.size()) == text.size() && file.Flush();
}

void RestoreJournal::Conflict(const std::string& why)
{
    Value step = Value::Object();
    step.Add("item", Value::Number(std::to_string(current)));
    step.Add("step", Value::String("conflict"));
    step.Add("detail", Value::String(why));
    const std::string line = archive::ToJson(step);
    Append(line);
    Apply(line);
}

void RestoreJournal::Sending(const WriteRequest& request)
{
    Value step = Value::Object();
    step.Add("item", Value::Number(std::to_string(current)));
    step.Add("step", Value::String("sent"));
    step.Add("entity", Value::String(request.entity));
    step.Add("id", Value::String(request.id));
    step.Add("requestid", Value::String(request.requestId));
    const std::string line = archive::ToJson(step);
    Append(line);
    Apply(line);
}

void RestoreJournal::Answered(const WriteRequest& request, const WriteResult& result)
{
    (void)request;
    Value step = Value::Object();
    step.Add("item", Value::Number(std::to_string(current)));
    step.Add("step", Value::String("answered"));
    step.Add("outcome", Value::String(OutcomeText(result.outcome)));
    if (result.outcome == WriteResult::Outcome::Done)
        step.Add("newId", Value::String(Member(result.record, "Id")));
    if (!result.fault.empty())
        step.Add("detail", Value::String(result.fault));
    const std::string line = archive::ToJson(step);
    Append(line);
    Apply(line);
}

} // namespace restore
