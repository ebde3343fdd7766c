// Prune: which backups the keep rules hold on to, and that removing the rest
// takes only what their manifests list.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "archive/ManifestChain.h"
#include "archive/PruneLog.h"
#include "archive/ReadOnlyRun.h"
#include "archive/Retention.h"
#include "backup/ManifestVerify.h"
#include "support/BackupFolder.h"
#include "support/TempDir.h"

namespace {

// Two years of backups, named by letter, oldest first.
const std::pair<char, const char*> kBackups[] = {
    {'A', "2025-01-15-023000"}, {'B', "2025-06-10-023000"}, {'C', "2025-12-31-023000"}, {'D', "2026-03-01-023000"},
    {'E', "2026-11-30-023000"}, {'F', "2026-12-01-023000"}, {'G', "2026-12-20-023000"}, {'H', "2026-12-28-023000"},
    {'I', "2026-12-30-023000"}, {'J', "2026-12-31-100000"}, {'K', "2026-12-31-220000"}, {'L', "2027-01-01-023000"},
    {'M', "2027-01-02-023000"},
};

char LetterOf(const wxString& manifestPath)
{
    for (const auto& [letter, stamp] : kBackups) {
        if (manifestPath.Contains(stamp))
            return letter;
    }
    return '?';
}

void WriteTwoYears(const TempDir& dir)
{
    for (const auto& [letter, stamp] : kBackups) {
        StampedRun run;
        run.stamp = stamp;
        run.attachments = letter == 'B' ? 2 : 0;
        WriteStampedRun(dir.Path(), run);
    }
}

std::string Kept(const PrunePlan& plan)
{
    std::string kept;
    for (const PruneDecision& decision : plan.backups) {
        if (decision.keep)
            kept += LetterOf(decision.manifestPath);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

RetentionRules Rules(int last, int daily, int weekly, int monthly, int yearly)
{
    RetentionRules rules;
    rules.last = last;
    rules.daily = daily;
    rules.weekly = weekly;
    rules.monthly = monthly;
    rules.yearly = yearly;
    return rules;
}

} // namespace

TEST(Retention, EachRuleKeepsTheNewestBackupOfItsPeriods)
{
    TempDir dir;
    WriteTwoYears(dir);
    struct Case {
        const char* what;
        RetentionRules rules;
        const char* kept;
    };
    const Case cases[] = {
        {"last 3", Rules(3, 0, 0, 0, 0), "KLM"},
        {"last 1: the newest is always there", Rules(1, 0, 0, 0, 0), "M"},
        // Two backups on 31 December: the later one stands for the day.
        {"daily 3", Rules(0, 3, 0, 0, 0), "KLM"},
        {"daily 5", Rules(0, 5, 0, 0, 0), "HIKLM"},
        // 28 December 2026 to 2 January 2027 are one ISO week (53).
        {"weekly 3", Rules(0, 0, 3, 0, 0), "FGM"},
        {"monthly 3", Rules(0, 0, 0, 3, 0), "EKM"},
        // 31 December 2025 is in the first ISO week of 2026, but in the year 2025.
        {"yearly 3", Rules(0, 0, 0, 0, 3), "CKM"},
        {"yearly 10: only three years hold backups", Rules(0, 0, 0, 0, 10), "CKM"},
        {"together", Rules(2, 3, 2, 4, 2), "DEGKLM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PrunePlan plan = PlanPrune(dir.Path(), c.rules, wxString());
        ASSERT_EQ(plan.backups.size(), 13u);
        EXPECT_EQ(Kept(plan), c.kept);
        for (const PruneDecision& decision : plan.backups)
            EXPECT_FALSE(decision.reasons.empty()) << decision.manifestPath;
    }
}

TEST(Retention, ReasonsNameTheRule)
{
    TempDir dir;
    WriteTwoYears(dir);
    const PrunePlan plan = PlanPrune(dir.Path(), Rules(1, 0, 0, 2, 0), wxString());
    std::map<char, std::vector<wxString>> reasons;
    for (const PruneDecision& decision : plan.backups)
        reasons[LetterOf(decision.manifestPath)] = decision.reasons;
    EXPECT_EQ(reasons['M'], (std::vector<wxString>{"last 1", "monthly 2027-01"}));
    EXPECT_EQ(reasons['K'], (std::vector<wxString>{"monthly 2026-12"}));
    EXPECT_EQ(reasons['J'], (std::vector<wxString>{"no rule keeps it"}));
}

TEST(Retention, IncrementalBasesAndUnfinishedRuns)
{
    TempDir dir;
    StampedRun run;
    run.stamp = "2026-12-01-023000";
    const wxString full = WriteStampedRun(dir.Path(), run);
    run.stamp = "2026-12-02-023000";
    run.base = wxFileName(full).GetFullName();
    const wxString first = WriteStampedRun(dir.Path(), run);
    run.stamp = "2026-12-03-023000";
    run.base = wxFileName(first).GetFullName();
    WriteStampedRun(dir.Path(), run);
    run.base.clear();
    run.stamp = "2026-11-15-023000";
    run.status = RunStatus::Failed;
    WriteStampedRun(dir.Path(), run);
    run.stamp = "2026-12-04-023000";
    run.status = RunStatus::Cancelled;
    WriteStampedRun(dir.Path(), run);

    const PrunePlan plan = PlanPrune(dir.Path(), Rules(1, 0, 0, 0, 0), wxString());
    std::map<wxString, PruneDecision> byStamp;
    for (const PruneDecision& decision : plan.backups)
        byStamp[decision.manifest.stamp] = decision;
    EXPECT_EQ(byStamp["2026-12-03-023000"].reasons, (std::vector<wxString>{"last 1"}));
    EXPECT_EQ(byStamp["2026-12-02-023000"].reasons,
              (std::vector<wxString>{"base of Acme-Manifest-2026-12-03-023000.json"}));
    EXPECT_EQ(byStamp["2026-12-01-023000"].reasons,
              (std::vector<wxString>{"base of Acme-Manifest-2026-12-02-023000.json"}));
    EXPECT_TRUE(byStamp["2026-12-04-023000"].keep);
    EXPECT_FALSE(byStamp["2026-11-15-023000"].keep);
    EXPECT_EQ(byStamp["2026-11-15-023000"].reasons, (std::vector<wxString>{"not complete, and a later backup is"}));
}

TEST(Retention, PruningRemovesOnlyListedFilesAndTheChainStillVerifies)
{
    TempDir dir;
    WriteTwoYears(dir);
    // Not a backup's file: never touched, nor the folder that holds it.
    WriteFileBytes(dir.File("notes.txt"), "mine");
    const wxString attachments = dir.File("Acme-Attachments-2025-06-10-023000");
    WriteFileBytes(attachments + "/my-own-copy.pdf", "mine");
    // Read-only backups are pruned all the same.
    RunManifest b;
    wxString error;
    ASSERT_TRUE(ReadManifest(dir.File("Acme-Manifest-2025-06-10-023000.json"), b, error));
    ASSERT_TRUE(MakeRunReadOnly(dir.File("Acme-Manifest-2025-06-10-023000.json"), b));

    const PrunePlan plan = PlanPrune(dir.Path(), Rules(0, 0, 0, 0, 3), wxString());
    std::vector<wxString> errors;
    ASSERT_TRUE(ApplyPrune(dir.Path(), plan, errors)) << (errors.empty() ? "" : errors[0].ToStdString());

    std::set<char> left;
    for (const wxString& path : FindManifests(dir.Path()))
        left.insert(LetterOf(path));
    EXPECT_EQ(left, (std::set<char>{'C', 'K', 'M'}));
    EXPECT_FALSE(wxFileName::FileExists(dir.File("Acme-Customer-2025-06-10-023000-1.json")));
    EXPECT_FALSE(wxFileName::FileExists(attachments + "/5001-receipt.pdf"));
    EXPECT_TRUE(wxFileName::FileExists(attachments + "/my-own-copy.pdf"));
    EXPECT_TRUE(wxFileName::FileExists(dir.File("notes.txt")));
    EXPECT_TRUE(wxFileName::FileExists(dir.File("Acme-Customer-2026-12-31-220000-1.json")));

    const std::vector<PrunedBackup> log = ReadPruneLog(dir.Path());
    ASSERT_EQ(log.size(), 10u);
    // Oldest first.
    EXPECT_EQ(log[0].manifestName, "Acme-Manifest-2025-01-15-023000.json");
    EXPECT_EQ(log[0].sequence, 1);
    EXPECT_EQ(log.back().manifestName, "Acme-Manifest-2027-01-01-023000.json");
    EXPECT_EQ(log.back().sequence, 12);

    const std::vector<ChainReport> chains = CheckChains(dir.Path(), wxString());
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_TRUE(chains[0].Intact()) << chains[0].problems[0];
    EXPECT_EQ(chains[0].notes.size(), 3u); // the backups before C, K and M were pruned
}
