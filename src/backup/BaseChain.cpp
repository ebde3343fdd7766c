#include "backup/BaseChain.h"

#include <algorithm>

#include <wx/filename.h>

#include "backup/ChangeFeed.h"
#include "backup/ManifestVerify.h"

namespace {

// A chain is never longer than this; a longer one loops.
const size_t kLongestChain = 100000;

wxString NameOf(const wxString& path)
{
    return wxFileName(path).GetFullName();
}

// The run's files are all there at the sizes its manifest lists: a quick look
// each night, where `verify` reads every byte.
bool FilesInPlace(const BaseChainLink& link)
{
    const wxString folder = wxFileName(link.path).GetPath();
    const auto sized = [&](const wxString& name, std::uint64_t size) {
        const wxString path = ListedPath(folder, name);
        return wxFileName::FileExists(path) && wxFileName::GetSize(path) == wxULongLong(size);
    };
    return ManifestSaysComplete(link.manifest) &&
           std::all_of(link.manifest.files.begin(), link.manifest.files.end(),
                       [&](const ManifestFile& file) { return sized(file.name, file.size); }) &&
           std::all_of(link.manifest.attachments.begin(), link.manifest.attachments.end(),
                       [&](const ManifestAttachment& file) { return sized(file.name, file.size); });
}

} // namespace

bool ReadBaseChain(const wxString& manifestPath, std::vector<BaseChainLink>& chain, wxString& error)
{
    chain.clear();
    BaseChainLink link;
    link.path = manifestPath;
    wxString why;
    if (!ReadManifest(manifestPath, link.manifest, why)) {
        error = NameOf(manifestPath) + " " + why;
        return false;
    }
    const wxString folder = wxFileName(manifestPath).GetPath();
    chain.push_back(link);
    while (IsIncremental(chain.back().manifest)) {
        const RunManifest& run = chain.back().manifest;
        const wxString basePath = wxFileName(folder, run.base.name).GetFullPath();
        const wxString runName = NameOf(chain.back().path);
        if (chain.size() > kLongestChain) {
            error = runName + ": the chain of incremental backups does not end in a full backup";
            return false;
        }
        std::uint64_t size = 0;
        std::string sha256;
        if (!wxFileName::FileExists(basePath)) {
            error = runName + " builds on " + run.base.name + ", which is missing";
            return false;
        }
        if (!HashFile(basePath, size, sha256) || sha256 != run.base.sha256) {
            error = runName + " builds on " + run.base.name + ", which has changed since (its SHA-256)";
            return false;
        }
        BaseChainLink base;
        base.path = basePath;
        if (!ReadManifest(basePath, base.manifest, why)) {
            error = run.base.name + " " + why;
            return false;
        }
        if (base.manifest.companyID != run.companyID) {
            error = runName + " builds on " + run.base.name + ", a backup of another company";
            return false;
        }
        chain.push_back(base);
    }
    std::reverse(chain.begin(), chain.end());
    return true;
}

int ChainRecordCount(const std::vector<BaseChainLink>& chain, const wxString& entity)
{
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
        const RunManifest& run = link->manifest;
        if (HoldsEveryRecordOf(run, entity)) {
            const auto held = std::find_if(run.entities.begin(), run.entities.end(),
                                           [&](const ManifestEntity& e) { return e.name == entity; });
            return held == run.entities.end() ? -1 : held->records;
        }
        if (std::any_of(run.files.begin(), run.files.end(),
                        [&](const ManifestFile& file) { return file.entity == entity; }))
            return -1;
    }
    return -1;
}

IncrementalPlan PlanIncremental(const wxString& folder, const wxString& companyID, long long now, int maxChain,
                                const std::vector<wxString>& entities)
{
    IncrementalPlan plan;
    struct Candidate {
        wxString path;
        long long started = 0;
    };
    std::vector<Candidate> candidates;
    for (const wxString& path : FindManifests(folder)) {
        RunManifest manifest;
        wxString error;
        long long started = 0;
        // The service's time at the start, where the manifest has it: the
        // feed compares the service's times.
        if (ReadManifest(path, manifest, error) && manifest.companyID == companyID && ManifestSaysComplete(manifest) &&
            (ParseIsoTime(manifest.serviceStarted, started) || ParseIsoTime(manifest.started, started)))
            candidates.push_back({path, started});
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.started > b.started; });

    for (const Candidate& candidate : candidates) {
        std::vector<BaseChainLink> chain;
        wxString error;
        if (!ReadBaseChain(candidate.path, chain, error)) {
            plan.fullReason = "the newest complete backup cannot be built on: " + error + ".";
            return plan;
        }
        // A backup with a file missing or cut short is no base.
        if (!FilesInPlace(chain.back()))
            continue;
        for (const BaseChainLink& link : chain) {
            if (!FilesInPlace(link)) {
                plan.fullReason = "the newest complete backup builds on " + NameOf(link.path) + ", which is damaged.";
                return plan;
            }
        }
        const RunManifest& full = chain.front().manifest;
        for (const wxString& entity : entities) {
            if (std::none_of(full.entities.begin(), full.entities.end(),
                             [&](const ManifestEntity& held) { return held.name == entity; })) {
                plan.fullReason = "the full backup of the chain (" + NameOf(chain.front().path) + ") holds no " +
                                  entity + " records, which this run backs up.";
                return plan;
            }
        }
        const int incrementals = static_cast<int>(chain.size()) - 1;
        if (incrementals >= maxChain) {
            plan.fullReason = wxString::Format("the newest backup ends a chain of %d incremental backups, the most "
                                               "allowed.",
                                               incrementals);
            return plan;
        }
        const long long since = candidate.started - kIncrementalMarginSeconds;
        if (now - since >= kFeedWindowDays * 86400LL) {
            plan.fullReason = wxString::Format("the newest complete backup (%s) began more than %d days ago, "
                                               "beyond the reach of QuickBooks Online's change feed.",
                                               NameOf(candidate.path), kFeedWindowDays);
            return plan;
        }
        plan.incremental = true;
        plan.basePath = candidate.path;
        plan.base.name = NameOf(candidate.path);
        std::uint64_t size = 0;
        if (!HashFile(candidate.path, size, plan.base.sha256)) {
            plan.incremental = false;
            plan.fullReason = "the newest complete backup's manifest cannot be read.";
            return plan;
        }
        plan.changedSince = since;
        return plan;
    }
    plan.fullReason = "there is no complete backup of the company in the output folder to build on.";
    return plan;
}
