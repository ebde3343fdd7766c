#include "compare/ComparisonTable.h"

#include "Common/CsvRow.h"
#include "compare/ComparisonText.h"

namespace compare {

namespace {

std::string Html(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string SourceText(const archive::SourceDescription& source)
{
    if (source.live)
        return "the company now (\"" + source.companyName + "\", read " + source.time + ")";
    return "the backup of \"" + source.companyName + "\" taken " + source.time + " (" + source.status + ")";
}

} // namespace

std::string ComparisonCsv(const Comparison& comparison)
{
    std::string out;
    CsvRow(out, {"Closed period", "Entity", "Id", "Name or number", "Date", "Change", "Member", "Old", "New"});
    for (const RecordChange& change : comparison.changes) {
        const std::string closed = change.closedPeriod ? "yes" : "";
        const std::string kind = ChangeKindText(change.kind);
        if (change.members.empty()) {
            CsvRow(out, {closed, change.entity, change.id, change.label, change.txnDate, kind, "", "", ""});
            continue;
        }
        for (const MemberChange& member : change.members)
            CsvRow(out, {closed, change.entity, change.id, change.label, change.txnDate, kind, member.path,
                         ValueText(member.older), ValueText(member.newer)});
    }
    return out;
}

std::string ComparisonHtml(const Comparison& comparison)
{
    std::string out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>What changed</title>\n"
                      "<style>body{font-family:sans-serif} table{border-collapse:collapse;margin-bottom:1em}"
                      "td,th{border:1px solid #999;padding:2px 6px;text-align:left;vertical-align:top}"
                      "tr.closed td{background:#fde2e1} td.num{text-align:right}</style></head><body>\n";
    out += "<h1>What changed</h1>\n<p>From " + Html(SourceText(comparison.older)) + "<br>to " +
           Html(SourceText(comparison.newer)) + "</p>\n";
    out += "<p>Closing date: " + Html(comparison.closingDate.empty() ? "none" : comparison.closingDate) + "</p>\n";
    out += "<table><tr><th>Entity</th><th>Added</th><th>Changed</th><th>Deactivated</th><th>Deleted</th></tr>\n";
    for (const EntitySummary& entity : comparison.summary) {
        if (entity.added + entity.changed + entity.deactivated + entity.deleted == 0)
            continue;
        out += "<tr><td>" + Html(entity.entity) + "</td><td class=\"num\">" + std::to_string(entity.added) +
               "</td><td class=\"num\">" + std::to_string(entity.changed) + "</td><td class=\"num\">" +
               std::to_string(entity.deactivated) + "</td><td class=\"num\">" + std::to_string(entity.deleted) +
               "</td></tr>\n";
    }
    out += "</table>\n";
    if (comparison.changes.empty()) {
        out += "<p>No differences.</p>\n";
    } else {
        out += "<table><tr><th>Closed period</th><th>Entity</th><th>Id</th><th>Name or number</th><th>Date</th>"
               "<th>Change</th><th>Member</th><th>Old</th><th>New</th></tr>\n";
        for (const RecordChange& change : comparison.changes) {
            const std::string head = std::string(change.closedPeriod ? "<tr class=\"closed\"><td>closed" : "<tr><td>") +
                                     "</td><td>" + Html(change.entity) + "</td><td>" + Html(change.id) + "</td><td>" +
                                     Html(change.label) + "</td><td>" + Html(change.txnDate) + "</td><td>" +
                                     ChangeKindText(change.kind) + "</td>";
            if (change.members.empty())
                out += head + "<td></td><td></td><td></td></tr>\n";
            for (const MemberChange& member : change.members)
                out += head + "<td>" + Html(member.path) + "</td><td>" + Html(ValueText(member.older)) + "</td><td>" +
                       Html(ValueText(member.newer)) + "</td></tr>\n";
        }
        out += "</table>\n";
    }
    return out + "</body></html>\n";
}

} // namespace compare
