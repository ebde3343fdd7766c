#include "backup/ManifestVerify.h"

#include <algorithm>
#include <functional>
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

// Present, with the size and SHA-256 the manifest gives; a problem line
// otherwise.
void CheckFile(const wxString& path, const wxString& name, std::uint64_t expectedSize,
               const std::string& expectedSha256, std::vector<wxString>& problems)
{
    if (!wxFileName::FileExists(path)) {
        problems.push_back("missing: " + name);
        return;
    }
    std::uint64_t size = 0;
    std::string sha256;
    if (!HashFile(path, size, sha256))
        problems.push_back("cannot be read: " + name);
    else if (size != expectedSize)
        problems.push_back(wxString::Format("changed: %s (%llu bytes, the manifest says %llu)", name,
                                            static_cast<unsigned long long>(size),
                                            static_cast<unsigned long long>(expectedSize)));
    else if (sha256 != expectedSha256)
        problems.push_back("changed: " + name + " (its SHA-256 differs)");
}

// The files in `folder` that `listed` does not hold, sorted by name.
std::vector<wxString> Unlisted(const wxString& folder, const std::set<wxString>& listed,
                               const std::function<bool(const wxString&)>& ofRun)
{
    std::vector<wxString> extra;
    wxLogNull quiet;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); more;
         more = dir.GetNext(&name)) {
        if (!listed.count(name) && ofRun(name))
            extra.push_back(name);
    }
    std::sort(extra.begin(), extra.end());
    return extra;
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
        CheckFile(wxFileName(folder, file.name).GetFullPath(), file.name, file.size, file.sha256, check.problems);
    }
    for (const wxString& name :
         Unlisted(folder, listed, [&](const wxString& name) { return IsPageFileOfRun(name, run); }))
        check.problems.push_back("not in the manifest: " + name);

    // The reader let through only names in the run's own attachment folder.
    const wxString attachmentFolderName = AttachmentFolderName(run.namePart, run.stamp);
    const wxString attachmentFolder = wxFileName(folder, attachmentFolderName).GetFullPath();
    std::set<wxString> attachments;
    for (const ManifestAttachment& file : run.attachments) {
        const wxString name = file.name.AfterFirst('/');
        attachments.insert(name);
        CheckFile(wxFileName(attachmentFolder, name).GetFullPath(), file.name, file.size, file.sha256, check.problems);
    }
    // Whatever lies in the run's attachment folder came from the run.
    for (const wxString& name : Unlisted(attachmentFolder, attachments, [](const wxString&) { return true; }))
        check.problems.push_back("not in the manifest: " + attachmentFolderName + "/" + name);

    if (!check.problems.empty())
        check.outcome = RunOutcome::Damaged;
    else if (run.status == RunStatus::Complete && static_cast<int>(run.files.size()) == run.filesExpected &&
             (run.attachmentsExpected < 0 || static_cast<int>(run.attachments.size()) == run.attachmentsExpected))
        check.outcome = RunOutcome::Complete;
    else
        check.outcome = RunOutcome::Incomplete;
    return check;
}
