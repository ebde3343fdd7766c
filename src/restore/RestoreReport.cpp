#include "restore/RestoreReport.h"

#include "Common/CsvRow.h"
#include "archive/RecordValue.h"

namespace restore {

using archive::Value;

std::vector<ReportSection> ReportSections(const RestoreReport& report)
{
    return {{"created", "Created", &report.created},
            {"updated", "Updated", &report.updated},
            {"reactivated", "Made active again", &report.reactivated},
            {"removed", "Removed", &report.removed},
            {"skipped", "Not restored", &report.skipped},
            {"conflicts", "Conflicts (left as they are)", &report.conflicts},
            {"failures", "Failed", &report.failures}};
}

std::string ReportText(const RestoreReport& report)
{
    std::string text = "Restore report\n";
    for (const ReportSection& section : ReportSections(report))
        text += "  " + std::to_string(section.lines->size()) + " " + section.name + "\n";
    for (const ReportSection& section : ReportSections(report)) {
        if (section.lines->empty())
            continue;
        text += "\n" + std::string(section.words) + ":\n";
        for (const RestoreReport::Line& line : *section.lines) {
            text += "  " + line.entity + " " + line.id;
            if (!line.newId.empty())
                text += " -> " + line.newId;
            if (!line.detail.empty())
                text += ": " + line.detail;
            text += "\n";
        }
    }
    if (report.stopped)
        text += "\nStopped before the end: " + report.stopReason + "\n";
    return text;
}

std::string ReportJson(const RestoreReport& report)
{
    Value root = Value::Object();
    root.Add("complete", Value::Bool(report.Complete()));
    if (report.stopped)
        root.Add("stopped", Value::String(report.stopReason));
    for (const ReportSection& section : ReportSections(report)) {
        Value list = Value::Array();
        for (const RestoreReport::Line& line : *section.lines) {
            Value one = Value::Object();
            one.Add("entity", Value::String(line.entity));
            one.Add("id", Value::String(line.id));
            if (!line.newId.empty())
                one.Add("newId", Value::String(line.newId));
            if (!line.detail.empty())
                one.Add("detail", Value::String(line.detail));
            list.Push(std::move(one));
        }
        root.Add(section.name, std::move(list));
    }
    return archive::ToJson(root);
}

std::string ReportCsv(const RestoreReport& report)
{
    std::string csv;
    CsvRow(csv, {"Result", "Entity", "Id", "New Id", "Detail"});
    for (const ReportSection& section : ReportSections(report))
        for (const RestoreReport::Line& line : *section.lines)
            CsvRow(csv, {section.words, line.entity, line.id, line.newId, line.detail});
    if (report.stopped)
        CsvRow(csv, {"Stopped before the end", "", "", "", report.stopReason});
    return csv;
}

} // namespace restore
