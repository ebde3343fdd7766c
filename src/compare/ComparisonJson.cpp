#include "compare/ComparisonJson.h"

namespace compare {

using archive::Value;

namespace {

Value Text(const std::string& text)
{
    return Value::String(text);
}

Value Count(int n)
{
    return Value::Number(std::to_string(n));
}

Value Source(const archive::SourceDescription& source)
{
    Value out = Value::Object();
    out.Add("companyName", Text(source.companyName));
    out.Add("companyID", Text(source.companyID));
    out.Add("time", Text(source.time));
    out.Add("live", Value::Bool(source.live));
    out.Add("manifest", source.live ? Value() : Text(source.manifestPath));
    Value formats = Value::Array();
    for (const std::string& format : source.formats)
        formats.Push(Text(format));
    out.Add("formats", std::move(formats));
    out.Add("status", Text(source.status));
    out.Add("files", Count(source.files));
    out.Add("records", Count(source.records));
    return out;
}

} // namespace

std::string ComparisonJson(const Comparison& comparison)
{
    Value root = Value::Object();
    root.Add("older", Source(comparison.older));
    root.Add("newer", Source(comparison.newer));
    root.Add("closingDate", comparison.closingDate.empty() ? Value() : Text(comparison.closingDate));
    Value summary = Value::Array();
    for (const EntitySummary& entity : comparison.summary) {
        Value line = Value::Object();
        line.Add("entity", Text(entity.entity));
        line.Add("added", Count(entity.added));
        line.Add("changed", Count(entity.changed));
        line.Add("deactivated", Count(entity.deactivated));
        line.Add("deleted", Count(entity.deleted));
        summary.Push(std::move(line));
    }
    root.Add("summary", std::move(summary));
    Value changes = Value::Array();
    for (const RecordChange& change : comparison.changes) {
        Value item = Value::Object();
        item.Add("entity", Text(change.entity));
        item.Add("id", Text(change.id));
        item.Add("kind", Text(ChangeKindText(change.kind)));
        item.Add("closedPeriod", Value::Bool(change.closedPeriod));
        item.Add("label", Text(change.label));
        item.Add("txnDate", change.txnDate.empty() ? Value() : Text(change.txnDate));
        Value members = Value::Array();
        for (const MemberChange& member : change.members) {
            Value m = Value::Object();
            m.Add("path", Text(member.path));
            m.Add("old", member.older);
            m.Add("new", member.newer);
            members.Push(std::move(m));
        }
        item.Add("members", std::move(members));
        changes.Push(std::move(item));
    }
    root.Add("changes", std::move(changes));
    if (!comparison.movedBalances.empty()) {
        Value moved = Value::Array();
        for (const MovedBalance& balance : comparison.movedBalances) {
            Value item = Value::Object();
            item.Add("periodStart", Text(balance.periodStart));
            item.Add("periodEnd", Text(balance.periodEnd));
            item.Add("account", Text(balance.account));
            item.Add("accountId", balance.accountId.empty() ? Value() : Text(balance.accountId));
            item.Add("old", Text(balance.older));
            item.Add("new", Text(balance.newer));
            moved.Push(std::move(item));
        }
        root.Add("closedPeriodBalances", std::move(moved));
    }
    return ToJson(root) + "\n";
}

} // namespace compare
