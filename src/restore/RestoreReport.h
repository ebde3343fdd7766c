// The report at the end of a restore: what was created (the backup's Id and
// the new one), updated, made active again, removed, left alone, and what
// conflicted or failed, with why.
#pragma once

#include <string>
#include <vector>

namespace restore {

struct RestoreReport {
    struct Line {
        std::string entity;
        std::string id; // the backup's
        // Created: the company's new Id; skipped: the company's record it
        // was matched to, if any.
        std::string newId;
        std::string detail;
    };
    std::vector<Line> created, updated, reactivated, removed, skipped, conflicts, failures;
    // Stopped early: by a cancel, a request that got no answer, or a journal
    // that could not be written.
    bool stopped = false;
    std::string stopReason;

    // Everything the plan said was done.
    bool Complete() const { return !stopped && conflicts.empty() && failures.empty(); }
};

// The report's lists in the order they are shown, each with its name in
// JSON and its heading in words.
struct ReportSection {
    const char* name;
    const char* words;
    const std::vector<RestoreReport::Line>* lines;
};
std::vector<ReportSection> ReportSections(const RestoreReport& report);

std::string ReportText(const RestoreReport& report);
std::string ReportJson(const RestoreReport& report);
// One row per record: Result, Entity, Id, New Id, Detail. UTF-8, fields
// quoted where they need it, CR LF line ends, as a spreadsheet opens it.
std::string ReportCsv(const RestoreReport& report);

} // namespace restore
