#include "archive/BackupSource.h"

#include <algorithm>

#include <wx/filename.h>

#include "archive/ChainSource.h"
#include "archive/PageRecords.h"

namespace archive {

namespace {

std::string Utf8(const wxString& text)
{
    return text.utf8_string();
}

class BackupSource : public RecordSource {
public:
    BackupSource(const RunCheck& check, bool json, bool forced) : manifest(check.manifest), json(json), forced(forced)
    {
        folder = wxFileName(check.manifestPath).GetPath();
        description.companyName = Utf8(manifest.companyName);
        description.companyID = Utf8(manifest.companyID);
        description.time = Utf8(manifest.started);
        description.manifestPath = Utf8(check.manifestPath);
        for (const wxString& format : manifest.formats)
            description.formats.push_back(Utf8(format));
        description.status = RunOutcomeText(check.outcome);
        description.files = static_cast<int>(manifest.files.size());
        for (const ManifestEntity& entity : manifest.entities)
            description.records += entity.records;
        const wxString format = json ? "json" : "xml";
        for (const ManifestFile& file : manifest.files)
            if (file.format == format)
                files.push_back(&file);
    }

    const SourceDescription& Description() const override { return description; }

    std::vector<std::string> Entities() override
    {
        std::vector<std::string> names;
        for (const ManifestFile* file : files) {
            const std::string name = Utf8(file->entity);
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
        return names;
    }

    bool ForEach(const std::string& entity, const RecordVisitor& each, std::string& error) override
    {
        return ReadRunRecords(folder, manifest, json, entity, each, error, forced) != PageRead::Failed;
    }

private:
    RunManifest manifest;
    bool json;
    bool forced;
    wxString folder;
    SourceDescription description;
    std::vector<const ManifestFile*> files;
};

bool HasFormat(const RunManifest& manifest, const wxString& format)
{
    for (const wxString& stated : manifest.formats)
        if (stated == format || stated == format + " raw")
            return true;
    return false;
}

// The manifest of the run with time stamp `stamp` in `folder`; empty when
// there is none.
wxString ManifestOfStamp(const wxString& folder, wxString stamp)
{
    if (stamp.StartsWith("-"))
        stamp.Remove(0, 1);
    for (const wxString& path : FindManifests(folder))
        if (wxFileName(path).GetName().EndsWith("-Manifest-" + stamp))
            return path;
    return wxString();
}

} // namespace

OpenResult OpenBackup(const wxString& target, const wxString& stamp, bool force)
{
    OpenResult result;
    wxString manifestPath = target;
    if (!stamp.empty()) {
        if (!wxFileName::DirExists(target)) {
            result.failure = OpenFailure::NotFound;
            result.error = "no such folder: " + Utf8(target);
            return result;
        }
        manifestPath = ManifestOfStamp(target, stamp);
        if (manifestPath.empty()) {
            result.failure = OpenFailure::NotFound;
            result.error = "no backup with time stamp " + Utf8(stamp) + " in " + Utf8(target);
            return result;
        }
    } else if (wxFileName::DirExists(target)) {
        result.failure = OpenFailure::NotFound;
        result.error = Utf8(target) + " is a folder: name a manifest, or the folder and a backup's time stamp";
        return result;
    } else if (!wxFileName::FileExists(target)) {
        result.failure = OpenFailure::NotFound;
        result.error = "no such file: " + Utf8(target);
        return result;
    }

    {
        RunManifest manifest;
        wxString why;
        if (ReadManifest(manifestPath, manifest, why) && IsIncremental(manifest))
            return OpenChain(manifestPath, force);
    }
    const RunCheck check = VerifyRun(manifestPath);
    if (check.manifest.companyID.empty() && !check.problems.empty() && check.manifest.files.empty()) {
        result.failure = OpenFailure::Unreadable;
        result.error = Utf8(DescribeRunCheck(check));
        for (const wxString& problem : check.problems)
            result.problems.push_back(Utf8(problem));
        return result;
    }
    const bool json = HasFormat(check.manifest, "json");
    if (!json && !HasFormat(check.manifest, "xml")) {
        result.failure = OpenFailure::CsvOnly;
        result.error = wxFileName(manifestPath).GetFullName().utf8_string() +
                       " holds CSV files only, which cannot be read back as records: only backups in JSON or "
                       "XML can be compared";
        return result;
    }
    if (check.outcome != RunOutcome::Complete && !force) {
        result.failure = check.outcome == RunOutcome::Damaged ? OpenFailure::Damaged : OpenFailure::Incomplete;
        result.error = Utf8(DescribeRunCheck(check));
        for (const wxString& problem : check.problems)
            result.problems.push_back(Utf8(problem));
        return result;
    }
    result.source = std::make_unique<BackupSource>(check, json, check.outcome != RunOutcome::Complete);
    return result;
}

} // namespace archive
