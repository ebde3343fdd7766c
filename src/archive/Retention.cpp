#include "archive/Retention.h"

#include <algorithm>
#include <functional>
#include <map>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "Common/FileReplace.h"
#include "archive/ManifestChain.h"
#include "archive/PruneLog.h"
#include "archive/ReadOnlyRun.h"
#include "backup/ManifestVerify.h"

namespace {

// The run's own calendar day, as its manifest states its start: the day the
// user saw on the clock, whatever time zone the check runs in.
wxDateTime LocalDay(const RunManifest& m)
{
    wxDateTime day;
    wxString::const_iterator end;
    if (!day.ParseFormat(m.started.Left(10), "%Y-%m-%d", &end))
        return wxDateTime();
    return day;
}

wxString IsoWeek(const wxDateTime& day)
{
    // The ISO week belongs to the year of its Thursday.
    const int fromMonday = (static_cast<int>(day.GetWeekDay()) + 6) % 7;
    const wxDateTime thursday = day + wxDateSpan::Days(3 - fromMonday);
    return wxString::Format("%d-W%02d", thursday.GetYear(),
                            static_cast<int>(day.GetWeekOfYear(wxDateTime::Monday_First)));
}

struct Bucketed {
    const char* rule;
    int RetentionRules::*count;
    std::function<wxString(const wxDateTime&)> key;
};

const Bucketed kBuckets[] = {
    {"daily", &RetentionRules::daily, [](const wxDateTime& d) { return d.Format("%Y-%m-%d"); }},
    {"weekly", &RetentionRules::weekly, IsoWeek},
    {"monthly", &RetentionRules::monthly, [](const wxDateTime& d) { return d.Format("%Y-%m"); }},
    {"yearly", &RetentionRules::yearly, [](const wxDateTime& d) { return d.Format("%Y"); }},
};

void Keep(PruneDecision& decision, const wxString& reason)
{
    decision.keep = true;
    decision.reasons.push_back(reason);
}

// `backups` newest first, of one company.
void Decide(std::vector<PruneDecision>& backups, const RetentionRules& rules)
{
    std::vector<PruneDecision*> complete;
    for (PruneDecision& decision : backups) {
        if (ManifestSaysComplete(decision.manifest))
            complete.push_back(&decision);
    }
    for (int i = 0; i < rules.last && i < static_cast<int>(complete.size()); ++i)
        Keep(*complete[i], wxString::Format("last %d", rules.last));
    for (const Bucketed& bucket : kBuckets) {
        int left = rules.*bucket.count;
        wxString previous;
        for (PruneDecision* decision : complete) {
            const wxDateTime day = LocalDay(decision->manifest);
            if (left <= 0 || !day.IsValid())
                continue;
            const wxString key = bucket.key(day);
            if (key == previous)
                continue;
            previous = key;
            --left;
            Keep(*decision, wxString(bucket.rule) + " " + key);
        }
    }
    if (!complete.empty() && !complete.front()->keep)
        Keep(*complete.front(), "the newest complete backup");

    bool newerThanComplete = true;
    for (PruneDecision& decision : backups) {
        if (ManifestSaysComplete(decision.manifest)) {
            newerThanComplete = false;
            if (!decision.keep)
                decision.reasons.push_back("no rule keeps it");
        } else if (newerThanComplete) {
            Keep(decision, "not complete, but newer than every complete backup");
        } else {
            decision.reasons.push_back("not complete, and a later backup is");
        }
    }

    // An incremental backup needs its base, and that base its own.
    for (bool changed = true; changed;) {
        changed = false;
        for (const PruneDecision& kept : backups) {
            if (!kept.keep || kept.manifest.base.empty())
                continue;
            for (PruneDecision& base : backups) {
                if (!base.keep && wxFileName(base.manifestPath).GetFullName() == kept.manifest.base.name) {
                    base.reasons.clear();
                    Keep(base, "base of " + wxFileName(kept.manifestPath).GetFullName());
                    changed = true;
                }
            }
        }
    }
}

bool Remove(const wxString& path, std::vector<wxString>& errors)
{
    if (!wxFileName::FileExists(path))
        return true;
    wxLogNull quiet;
    if (wxRemoveFile(path))
        return true;
    errors.push_back("cannot be removed: " + path);
    return false;
}

} // namespace

PrunePlan PlanPrune(const wxString& folder, const RetentionRules& rules, const wxString& companyID)
{
    PrunePlan plan;
    std::map<wxString, std::vector<PruneDecision>> companies;
    for (const wxString& path : FindManifests(folder)) {
        PruneDecision decision;
        wxString error;
        decision.manifestPath = path;
        if (!ReadManifest(path, decision.manifest, error)) {
            plan.unreadable.push_back(wxFileName(path).GetFullName() + " " + error);
            continue;
        }
        if (companyID.empty() || decision.manifest.companyID == companyID)
            companies[decision.manifest.companyID].push_back(std::move(decision));
    }
    for (auto& [id, backups] : companies) {
        std::stable_sort(backups.begin(), backups.end(), [](const PruneDecision& a, const PruneDecision& b) {
            return BeganLater(a.manifest, a.manifestPath, b.manifest, b.manifestPath);
        });
        Decide(backups, rules);
        for (PruneDecision& decision : backups)
            plan.backups.push_back(std::move(decision));
    }
    return plan;
}

bool ApplyPrune(const wxString& folder, const PrunePlan& plan, std::vector<wxString>& errors)
{
    const size_t before = errors.size();
    for (auto it = plan.backups.rbegin(); it != plan.backups.rend(); ++it) {
        const PruneDecision& decision = *it;
        if (decision.keep)
            continue;
        const RunManifest& run = decision.manifest;
        PrunedBackup entry;
        std::uint64_t size = 0;
        entry.manifestName = wxFileName(decision.manifestPath).GetFullName();
        entry.companyID = run.companyID;
        entry.sequence = run.sequence;
        entry.started = run.started;
        entry.removed = ManifestTime(wxDateTime::Now());
        if (!HashFile(decision.manifestPath, size, entry.sha256) || !AppendPruneLog(folder, entry)) {
            errors.push_back("the prune log cannot be written: " + PruneLogPath(folder));
            return false;
        }
        MakeRunWritable(decision.manifestPath, run);
        bool removed = true;
        for (const ManifestFile& file : run.files)
            removed = Remove(ListedPath(folder, file.name), errors) && removed;
        for (const ManifestReport& file : run.reports)
            removed = Remove(ListedPath(folder, file.name), errors) && removed;
        for (const ManifestAttachment& file : run.attachments)
            removed = Remove(ListedPath(folder, file.name), errors) && removed;
        const wxString attachments = wxFileName(folder, AttachmentFolderName(run.namePart, run.stamp)).GetFullPath();
        if (wxFileName::DirExists(attachments)) {
            wxLogNull quiet;
            // Only once empty: a file the manifest does not list stays, and its folder with it.
            wxFileName::Rmdir(attachments);
        }
        // The manifest last: while any of its files is left, it still says what they are.
        if (removed)
            Remove(decision.manifestPath, errors);
    }
    SyncFolder(folder);
    return errors.size() == before;
}
