#include "archive/ManifestChain.h"

#include <algorithm>
#include <map>

#include <wx/filename.h>

#include "archive/PruneLog.h"
#include "backup/ManifestVerify.h"

namespace {

struct Stored {
    wxString path;
    wxString name;
    RunManifest manifest;
    std::string sha256;
    wxDateTime started;
};

// The readable manifests of `folder`, with their digests, of one company or all.
std::vector<Stored> ReadAll(const wxString& folder, const wxString& companyID)
{
    std::vector<Stored> all;
    for (const wxString& path : FindManifests(folder)) {
        Stored entry;
        wxString error;
        std::uint64_t size = 0;
        if (!ReadManifest(path, entry.manifest, error) || !HashFile(path, size, entry.sha256))
            continue;
        if (!companyID.empty() && entry.manifest.companyID != companyID)
            continue;
        entry.path = path;
        entry.name = wxFileName(path).GetFullName();
        entry.started = ParseManifestTime(entry.manifest.started);
        all.push_back(std::move(entry));
    }
    return all;
}

bool Earlier(const Stored& a, const Stored& b)
{
    if (a.started.IsValid() && b.started.IsValid() && a.started != b.started)
        return a.started.IsEarlierThan(b.started);
    return a.name < b.name;
}

wxString Named(const Stored& entry)
{
    return wxString::Format("backup %d (%s)", entry.manifest.sequence, entry.name);
}

const PrunedBackup* FindPruned(const std::vector<PrunedBackup>& log, const ManifestLink& link)
{
    for (const PrunedBackup& entry : log) {
        if (entry.manifestName == link.name && entry.sha256 == link.sha256)
            return &entry;
    }
    return nullptr;
}

const Stored* FindByName(const std::vector<Stored>& all, const wxString& name)
{
    for (const Stored& entry : all) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

const Stored* FindByDigest(const std::vector<Stored>& all, const std::string& sha256)
{
    for (const Stored& entry : all) {
        if (entry.sha256 == sha256)
            return &entry;
    }
    return nullptr;
}

// What became of the manifest that `link` of `entry` names.
void CheckLink(const Stored& entry, const std::vector<Stored>& all, const std::vector<PrunedBackup>& log,
               ChainReport& report)
{
    const ManifestLink& link = entry.manifest.previous;
    const Stored* named = FindByName(all, link.name);
    if (named && named->sha256 == link.sha256) {
        // A first backup may follow one of an earlier release, numbered 0.
        if (named->manifest.sequence != entry.manifest.sequence - 1)
            report.problems.push_back(wxString::Format("reordered: %s follows %s, numbered %d", Named(entry),
                                                       named->name, named->manifest.sequence));
        else if (named->started.IsValid() && entry.started.IsValid() && !named->started.IsEarlierThan(entry.started))
            report.problems.push_back("reordered: " + Named(entry) + " began before " + named->name +
                                      ", the backup it follows");
        return;
    }
    if (named) {
        report.problems.push_back("changed: " + link.name + " is not the manifest that " + Named(entry) +
                                  " follows (its SHA-256 differs)");
        return;
    }
    if (const Stored* moved = FindByDigest(all, link.sha256)) {
        report.problems.push_back("renamed: " + link.name + ", which " + Named(entry) + " follows, is now " +
                                  moved->name);
        return;
    }
    if (const PrunedBackup* pruned = FindPruned(log, link)) {
        report.notes.push_back(wxString::Format("backup %d (%s) was pruned on %s", pruned->sequence,
                                                pruned->manifestName, pruned->removed));
        return;
    }
    report.problems.push_back(wxString::Format("missing: backup %d (%s), which %s follows, is not in the folder",
                                               entry.manifest.sequence - 1, link.name, Named(entry)));
}

ChainReport CheckOne(const std::vector<Stored>& company, const std::vector<PrunedBackup>& log)
{
    ChainReport report;
    report.companyID = company.front().manifest.companyID;
    report.companyName = company.back().manifest.companyName;

    std::vector<const Stored*> chained;
    const Stored* firstChained = nullptr;
    for (const Stored& entry : company) {
        report.backups.push_back(entry.name);
        if (entry.manifest.sequence > 0) {
            chained.push_back(&entry);
            if (!firstChained || Earlier(entry, *firstChained))
                firstChained = &entry;
        }
    }
    for (const Stored& entry : company) {
        if (entry.manifest.sequence > 0)
            continue;
        ++report.unchained;
        // Backups made since chains began are all numbered.
        if (firstChained && Earlier(*firstChained, entry))
            report.problems.push_back("inserted: " + entry.name + " is not in the chain but began after " +
                                      firstChained->name);
    }
    if (report.unchained > 0)
        report.notes.push_back(wxString::Format("%d %s made before backups were chained; the chain starts after %s",
                                                report.unchained, report.unchained == 1 ? "backup was" : "backups were",
                                                report.unchained == 1 ? "it" : "them"));

    std::stable_sort(chained.begin(), chained.end(),
                     [](const Stored* a, const Stored* b) { return a->manifest.sequence < b->manifest.sequence; });
    std::map<int, int> claims;
    for (const Stored* entry : chained)
        ++claims[entry->manifest.sequence];
    for (const auto& [sequence, count] : claims) {
        if (count > 1)
            report.problems.push_back(
                wxString::Format("inserted: %d backups are numbered %d in the chain", count, sequence));
    }
    for (const Stored* entry : chained) {
        if (!entry->manifest.previous.empty())
            CheckLink(*entry, company, log, report);
        else if (entry != chained.front() || entry->manifest.sequence != 1)
            report.problems.push_back("inserted: " + Named(*entry) + " names no backup before it");
    }
    return report;
}

int TwoDigits(const wxString& text, size_t at)
{
    long value = -1;
    return text.Mid(at, 2).ToLong(&value) ? static_cast<int>(value) : -1;
}

} // namespace

wxDateTime ParseManifestTime(const wxString& text)
{
    // "YYYY-MM-DDTHH:MM:SS+HH:MM", as ManifestTime writes it.
    if (text.length() != 25 || text[10] != 'T' || (text[19] != '+' && text[19] != '-'))
        return wxDateTime();
    long year = 0;
    if (!text.Left(4).ToLong(&year))
        return wxDateTime();
    const int month = TwoDigits(text, 5), day = TwoDigits(text, 8), hour = TwoDigits(text, 11),
              minute = TwoDigits(text, 14), second = TwoDigits(text, 17), zoneHours = TwoDigits(text, 20),
              zoneMinutes = TwoDigits(text, 23);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60 || zoneHours < 0 || zoneMinutes < 0)
        return wxDateTime();
    wxDateTime utc(static_cast<wxDateTime::wxDateTime_t>(day), static_cast<wxDateTime::Month>(month - 1),
                   static_cast<int>(year), static_cast<wxDateTime::wxDateTime_t>(hour),
                   static_cast<wxDateTime::wxDateTime_t>(minute), static_cast<wxDateTime::wxDateTime_t>(second));
    if (!utc.IsValid())
        return utc;
    // The fields are local time of that offset; UTC is the reference.
    const long offset = (zoneHours * 60L + zoneMinutes) * (text[19] == '+' ? 1 : -1);
    return utc.MakeFromTimezone(wxDateTime::TimeZone(static_cast<wxDateTime::TZ>(0))) - wxTimeSpan::Minutes(offset);
}

bool BeganLater(const RunManifest& a, const wxString& pathA, const RunManifest& b, const wxString& pathB)
{
    const wxDateTime first = ParseManifestTime(a.started);
    const wxDateTime second = ParseManifestTime(b.started);
    if (first.IsValid() && second.IsValid() && first != second)
        return first.IsLaterThan(second);
    return pathA > pathB;
}

void LinkToPrevious(RunManifest& run, const wxString& folder)
{
    run.sequence = 1;
    run.previous = ManifestLink();
    const std::vector<Stored> all = ReadAll(folder, run.companyID);
    const Stored* newest = nullptr;
    for (const Stored& entry : all) {
        if (entry.manifest.namePart == run.namePart && entry.manifest.stamp == run.stamp)
            continue;
        if (!newest || entry.manifest.sequence > newest->manifest.sequence ||
            (entry.manifest.sequence == newest->manifest.sequence && Earlier(*newest, entry)))
            newest = &entry;
    }
    if (!newest)
        return;
    run.sequence = newest->manifest.sequence + 1;
    run.previous.name = newest->name;
    run.previous.sha256 = newest->sha256;
}

std::vector<ChainReport> CheckChains(const wxString& folder, const wxString& companyID)
{
    std::map<wxString, std::vector<Stored>> companies;
    for (Stored& entry : ReadAll(folder, companyID))
        companies[entry.manifest.companyID].push_back(std::move(entry));
    const std::vector<PrunedBackup> log = ReadPruneLog(folder);
    std::vector<ChainReport> reports;
    for (auto& [id, company] : companies) {
        std::stable_sort(company.begin(), company.end(), Earlier);
        reports.push_back(CheckOne(company, log));
    }
    return reports;
}
