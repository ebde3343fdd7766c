#include "backup/ManifestVerify.h"

#include <algorithm>
#include <set>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "backup/WorkerThread.h"

namespace {

const char* const kOutcomeTexts[] = {"complete", "incomplete", "damaged"};

bool AllDigits(const wxString& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](wxUniChar c) { return c >= '0' && c <= '9'; });
}

// Whether `name` is an output page file of the run: "<namePart>-<entity>-<stamp>[-<page>].<ext>".
bool IsPageFileOfRun(const wxString& name, const RunManifest& run)
{
    wxString rest;
    if (!name.StartsWith(run.namePart + "-", &rest))
        return false;
    const wxString extension = wxFileName(rest).GetExt();
    if (extension != "xml" && extension != "json" && extension != "csv")
        return false;
    rest.Truncate(rest.length() - extension.length() - 1);
    for (const char* entity : kEntityNames) {
        wxString tail;
        if (!rest.StartsWith(wxString(entity) + "-" + run.stamp, &tail))
            continue;
        if (tail.empty() || (tail[0] == '-' && AllDigits(tail.Mid(1))))
            return true;
    }
    return false;
}

} // namespace

const char* RunOutcomeText(RunOutcome outcome)
{
    return kOutcomeTexts[static_cast<int>(outcome)];
}

std::vector<wxString> FindManifests(const wxString& folder)
{
    std::vector<wxString> found;
    wxLogNull quiet;
    wxDir dir(folder);
    if (!dir.IsOpened())
        return found;
    wxString name;
    for (bool more = dir.GetFirst(&name, "*-Manifest-*.json", wxDIR_FILES); more; more = dir.GetNext(&name))
        found.push_back(wxFileName(folder, name).GetFullPath());
    std::sort(found.begin(), found.end());
    return found;
}

RunCheck VerifyRun(const wxString& manifestPath)
{
    RunCheck check;
    check.manifestPath = manifestPath;
    wxString error;
    if (!ReadManifest(manifestPath, check.manifest, error)) {
        check.problems.push_back("the manifest " + error);
        return check;
    }
    const RunManifest& run = check.manifest;
    const wxString folder = wxFileName(manifestPath).GetPath();

    std::set<wxString> listed;
    for (const ManifestFile& file : run.files) {
        listed.insert(file.name);
        const wxString path = wxFileName(folder, file.name).GetFullPath();
        if (!wxFileName::FileExists(path)) {
            check.problems.push_back("missing: " + file.name);
            continue;
        }
        std::uint64_t size = 0;
        std::string sha256;
        if (!HashFile(path, size, sha256))
            check.problems.push_back("cannot be read: " + file.name);
        else if (size != file.size)
            check.problems.push_back(wxString::Format("changed: %s (%llu bytes, the manifest says %llu)", file.name,
                                                      static_cast<unsigned long long>(size),
                                                      static_cast<unsigned long long>(file.size)));
        else if (sha256 != file.sha256)
            check.problems.push_back("changed: " + file.name + " (its SHA-256 differs)");
    }

    wxLogNull quiet;
    wxDir dir(folder);
    wxString name;
    std::vector<wxString> extra;
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); more;
         more = dir.GetNext(&name)) {
        if (!listed.count(name) && IsPageFileOfRun(name, run))
            extra.push_back(name);
    }
    std::sort(extra.begin(), extra.end());
    for (const wxString& file : extra)
        check.problems.push_back("not in the manifest: " + file);

    if (!check.problems.empty())
        check.outcome = RunOutcome::Damaged;
    else if (run.status == RunStatus::Complete && static_cast<int>(run.files.size()) == run.filesExpected)
        check.outcome = RunOutcome::Complete;
    else
        check.outcome = RunOutcome::Incomplete;
    return check;
}
