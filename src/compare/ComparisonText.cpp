#include "compare/ComparisonText.h"

#include <algorithm>

#include "compare/RecordCanon.h"

namespace compare {

using archive::Value;

std::string ValueText(const Value& value)
{
    const Value& v = Unwrapped(value);
    switch (v.kind()) {
    case Value::Kind::Null:
        return "(none)";
    case Value::Kind::String:
        return v.text().empty() ? "\"\"" : v.text();
    case Value::Kind::Bool:
    case Value::Kind::Number:
        return v.text();
    case Value::Kind::Object:
    case Value::Kind::Array:
        break;
    }
    return ToJson(v);
}

namespace {

std::string Pad(std::string text, size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string PadLeft(const std::string& text, size_t width)
{
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string SourceLine(const char* role, const archive::SourceDescription& source)
{
    if (source.live)
        return std::string(role) + "the company now (\"" + source.companyName + "\", read " + source.time + ")";
    std::string line = std::string(role) + source.manifestPath + " (\"" + source.companyName + "\", " + source.time;
    if (source.status != "complete")
        line += ", " + source.status;
    return line + ")";
}

std::string Heading(const RecordChange& change)
{
    std::string line = change.entity + " " + change.id;
    if (!change.label.empty())
        line += " \"" + change.label + "\"";
    if (!change.txnDate.empty())
        line += ", dated " + change.txnDate;
    return line;
}

} // namespace

std::string ComparisonText(const Comparison& comparison)
{
    std::string out;
    out += SourceLine("Older: ", comparison.older) + "\n";
    out += SourceLine("Newer: ", comparison.newer) + "\n";
    out += "Closing date: " + (comparison.closingDate.empty() ? std::string("none") : comparison.closingDate) + "\n\n";
    // Moved balances of closed periods come first: nothing should move there.
    if (!comparison.movedBalances.empty()) {
        out += "Closed-period balances that moved (from the general ledgers):\n";
        std::string period;
        for (const MovedBalance& balance : comparison.movedBalances) {
            if (balance.periodStart != period) {
                period = balance.periodStart;
                out += "  " + balance.periodStart + " to " + balance.periodEnd + ":\n";
            }
            out += "    " + balance.account + (balance.accountId.empty() ? "" : " (" + balance.accountId + ")") + ": " +
                   balance.older + " -> " + balance.newer + "\n";
        }
        out += "\n";
    }

    size_t width = 11;
    for (const EntitySummary& entity : comparison.summary)
        width = std::max(width, entity.entity.size());
    out += Pad("Entity type", width) + "  added  changed  deactivated  deleted\n";
    int total = 0;
    for (const EntitySummary& entity : comparison.summary) {
        const int sum = entity.added + entity.changed + entity.deactivated + entity.deleted;
        total += sum;
        if (sum == 0)
            continue;
        out += Pad(entity.entity, width) + PadLeft(std::to_string(entity.added), 7) +
               PadLeft(std::to_string(entity.changed), 9) + PadLeft(std::to_string(entity.deactivated), 13) +
               PadLeft(std::to_string(entity.deleted), 9) + "\n";
    }
    if (total == 0) {
        out += "No differences in " + std::to_string(comparison.summary.size()) + " entity types.\n";
        return out;
    }
    out += std::to_string(total) + (total == 1 ? " change" : " changes") + " in " +
           std::to_string(comparison.summary.size()) + " entity types compared.\n";

    if (comparison.AnyClosedPeriod()) {
        out += "\nIn the closed period (dated on or before " + comparison.closingDate + "):\n";
        for (const RecordChange& change : comparison.changes)
            if (change.closedPeriod)
                out += "  " + std::string(ChangeKindText(change.kind)) + ": " + Heading(change) + "\n";
    }

    out += "\nChanges:\n";
    for (const RecordChange& change : comparison.changes) {
        out += "\n" + std::string(ChangeKindText(change.kind)) + ": " + Heading(change) +
               (change.closedPeriod ? "  [closed period]" : "") + "\n";
        for (const MemberChange& member : change.members)
            out += "  " + member.path + ": " + ValueText(member.older) + " -> " + ValueText(member.newer) + "\n";
    }
    return out;
}

} // namespace compare
