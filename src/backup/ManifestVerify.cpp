#include "backup/ManifestVerify.h"

#include "backup/BaseChain.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "backup/OutputFile.h"
#include "backup/WorkerThread.h"
#include "platform/SystemPath.h"
#include "reports/RunReports.h"
#include "reports/ReportRequests.h"

namespace {

const char* const kOutcomeTexts[] = {"complete", "incomplete", "books do not balance", "damaged"};
const size_t kStampLength = 17; // "2016-11-06-142530"

bool AllDigits(const wxString& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](wxUniChar c) { return c >= '0' && c <= '9'; });
}

// What may stand between a run's name part and its stamp in the name of one
// of its files: an entity type, an entity type's changes ("Invoice-Changes")
// the deletions of an incremental run, or a report.
const std::vector<wxString>& FileKinds()
{
    static const std::vector<wxString> kinds = [] {
        std::vector<wxString> all = AllEntityNames();
        for (const wxString& entity : AllEntityNames())
            all.push_back(ChangesKind(entity));
        all.push_back("Deleted");
        all.insert(all.end(), ReportFileKinds().begin(), ReportFileKinds().end());
        return all;
    }();
    return kinds;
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
    for (const wxString& kind : FileKinds()) {
        wxString tail;
        if (!rest.StartsWith(kind + "-" + run.stamp, &tail))
            continue;
        if (tail.empty() || (tail[0] == '-' && AllDigits(tail.Mid(1))))
            return true;
    }
    return false;
}

// A temporary file of the run: it was cut off, or it would have been listed.
bool IsTemporaryFileOfRun(const wxString& name, const wxString& manifestName, const RunManifest& run)
{
    wxString finalName;
    unsigned long pid = 0;
    return ParseTemporaryName(name, finalName, pid) && (finalName == manifestName || IsPageFileOfRun(finalName, run));
}

bool IsStamp(const wxString& text)
{
    if (text.length() != kStampLength)
        return false;
    for (size_t i = 0; i < kStampLength; ++i) {
        const wxUniChar c = text[i];
        const bool hyphen = i == 4 || i == 7 || i == 10;
        if (hyphen ? c != '-' : (c < '0' || c > '9'))
            return false;
    }
    return true;
}

// The manifest name of the run that `base`, "<name part>-<kind>-<stamp>" with
// one of `kinds`, belongs to; empty for any other name.
wxString RunNamed(const wxString& base, const std::vector<wxString>& kinds)
{
    if (base.length() <= kStampLength || !IsStamp(base.Right(kStampLength)))
        return wxString();
    const wxString head = base.Left(base.length() - kStampLength);
    for (const wxString& kind : kinds) {
        wxString namePart;
        if (head.EndsWith("-" + kind + "-", &namePart) && !namePart.empty())
            return ManifestFileName(namePart, base.Right(kStampLength));
    }
    return wxString();
}

// The manifest name of the run that wrote the file `name`: a page file,
// "<name part>-<entity>-<stamp>[-<page>].<xml|json|csv>", or the manifest
// itself. Empty for any other name.
wxString RunOfFile(const wxString& name)
{
    const std::vector<wxString>& entities = FileKinds();
    const wxString extension = name.AfterLast('.');
    const wxString base = name.BeforeLast('.');
    if (extension == "json" && !RunNamed(base, {"Manifest"}).empty())
        return RunNamed(base, {"Manifest"});
    if (extension != "xml" && extension != "json" && extension != "csv")
        return wxString();
    const wxString run = RunNamed(base, entities);
    const wxString page = base.AfterLast('-');
    if (run.empty() && page.length() < base.length() && AllDigits(page))
        return RunNamed(base.BeforeLast('-'), entities);
    return run;
}

std::filesystem::path FileSystemPath(const wxString& path)
{
    return platform::FilesystemPath(path);
}

// Whether `path`, once its links are followed, lies somewhere else than
// directly in `folder` (its links followed too). False for a path that is
// not there: that is reported as missing.
bool LeadsElsewhere(const wxString& path, const wxString& folder)
{
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(FileSystemPath(path), error);
    if (error)
        return false;
    const std::filesystem::path realFolder = std::filesystem::canonical(FileSystemPath(folder), error);
    return error || real.parent_path() != realFolder;
}

// The names in `folder` of the kind `flags` selects.
std::vector<wxString> NamesIn(const wxString& folder, int flags, const wxString& pattern = wxEmptyString)
{
    std::vector<wxString> names;
    wxLogNull quiet;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, pattern, flags); more; more = dir.GetNext(&name))
        names.push_back(name);
    return names;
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
                               const std::function<bool(const wxString&)>& ofRun, int flags = wxDIR_FILES)
{
    std::vector<wxString> extra;
    for (const wxString& name : NamesIn(folder, flags)) {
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
    // Hidden too: a company's name may begin with a dot. A company's name
    // may hold "-Manifest-" and a time stamp, so its page files match the
    // pattern too: a manifest's name ends with its run's stamp.
    for (bool more = dir.GetFirst(&name, "*-Manifest-*.json", wxDIR_FILES | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name)) {
        if (RunOfFile(name) == name)
            found.push_back(wxFileName(folder, name).GetFullPath());
    }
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
    const wxString manifestName = wxFileName(manifestPath).GetFullName();
    // Its content names the run, and so its own file name: a manifest under
    // another name is not this run's (a copy, or another run's file).
    if (ManifestFileName(run.namePart, run.stamp) != manifestName)
        check.problems.push_back("the manifest belongs to the run " + ManifestFileName(run.namePart, run.stamp));

    std::set<wxString> listed;
    // Page and report files alike.
    const auto checkListed = [&](const wxString& name, std::uint64_t size, const std::string& sha256) {
        if (!listed.insert(name).second) {
            check.problems.push_back("listed twice: " + name);
            return;
        }
        const wxString path = wxFileName(folder, name).GetFullPath();
        if (LeadsElsewhere(path, folder))
            check.problems.push_back("leads outside the folder: " + name);
        else
            CheckFile(path, name, size, sha256, check.problems);
    };
    for (const ManifestFile& file : run.files)
        checkListed(file.name, file.size, file.sha256);
    for (const ManifestReport& file : run.reports)
        checkListed(file.name, file.size, file.sha256);
    // Hidden files too: the run's temporary files are.
    const auto ofRun = [&](const wxString& name) {
        return IsPageFileOfRun(name, run) || IsTemporaryFileOfRun(name, manifestName, run);
    };
    for (const wxString& name : Unlisted(folder, listed, ofRun, wxDIR_FILES | wxDIR_HIDDEN))
        check.problems.push_back("not in the manifest: " + name);

    // The reader let through only names in the run's own attachment folder.
    const wxString attachmentFolderName = AttachmentFolderName(run.namePart, run.stamp);
    const wxString attachmentFolder = wxFileName(folder, attachmentFolderName).GetFullPath();
    if (wxFileName::DirExists(attachmentFolder) && LeadsElsewhere(attachmentFolder, folder)) {
        // Its files are not the run's, whatever they hold.
        check.problems.push_back("leads outside the folder: " + attachmentFolderName);
    } else {
        std::set<wxString> attachments;
        for (const ManifestAttachment& file : run.attachments) {
            const wxString name = file.name.AfterFirst('/');
            if (!attachments.insert(name).second) {
                check.problems.push_back("listed twice: " + file.name);
                continue;
            }
            const wxString path = wxFileName(attachmentFolder, name).GetFullPath();
            if (LeadsElsewhere(path, attachmentFolder))
                check.problems.push_back("leads outside the folder: " + file.name);
            else
                CheckFile(path, file.name, file.size, file.sha256, check.problems);
        }
        // Whatever lies in the run's attachment folder came from the run.
        for (const wxString& name : Unlisted(attachmentFolder, attachments, [](const wxString&) { return true; }))
            check.problems.push_back("not in the manifest: " + attachmentFolderName + "/" + name);
    }

    for (const ManifestEntity& entity : run.entities)
        if (entity.incomplete || entity.records < entity.counted)
            check.shortEntities.push_back(wxString::Format("short of the service's count: %s (%d of %d records)",
                                                           entity.name, entity.records, entity.counted));

    // Only intact reports say anything about the books.
    if (check.problems.empty())
        check.booksProblems = CheckBooksOfRun(run, folder);

    if (!check.problems.empty())
        check.outcome = RunOutcome::Damaged;
    else if (!check.booksProblems.empty())
        check.outcome = RunOutcome::BooksDoNotBalance;
    else if (run.status == RunStatus::Complete && check.shortEntities.empty() &&
             static_cast<int>(run.files.size()) == run.filesExpected &&
             (run.attachmentsExpected < 0 || static_cast<int>(run.attachments.size()) == run.attachmentsExpected) &&
             (run.reportsExpected < 0 || static_cast<int>(run.reports.size()) == run.reportsExpected))
        check.outcome = RunOutcome::Complete;
    else
        check.outcome = RunOutcome::Incomplete;
    return check;
}

std::vector<RunWithoutManifest> FindRunsWithoutManifest(const wxString& folder)
{
    std::set<wxString> withManifest;
    for (const wxString& path : FindManifests(folder))
        withManifest.insert(wxFileName(path).GetFullName());
    std::map<wxString, RunWithoutManifest> runs;
    // One file of the run `run`, as `shown`.
    const auto note = [&](const wxString& run, const wxString& shown, bool temporary) {
        if (run.empty() || withManifest.count(run))
            return;
        RunWithoutManifest& found = runs[run];
        found.manifestName = run;
        ++found.files;
        if (temporary)
            found.temporaryFiles.push_back(shown);
    };
    wxString finalName;
    unsigned long pid = 0;
    for (const wxString& name : NamesIn(folder, wxDIR_FILES | wxDIR_HIDDEN)) {
        const bool temporary = ParseTemporaryName(name, finalName, pid);
        note(RunOfFile(temporary ? finalName : name), name, temporary);
    }
    // Whatever lies in a run's attachment folder came from the run, as
    // VerifyRun takes it, and its temporary files are hidden.
    for (const wxString& subfolder : NamesIn(folder, wxDIR_DIRS | wxDIR_HIDDEN, "*-Attachments-*")) {
        const wxString run = RunNamed(subfolder, {"Attachments"});
        for (const wxString& name : NamesIn(wxFileName(folder, subfolder).GetFullPath(), wxDIR_FILES | wxDIR_HIDDEN)) {
            const bool temporary = ParseTemporaryName(name, finalName, pid);
            if (temporary || !name.StartsWith("."))
                note(run, subfolder + "/" + name, temporary);
        }
    }

    std::vector<RunWithoutManifest> result;
    for (auto& [name, run] : runs) {
        std::sort(run.temporaryFiles.begin(), run.temporaryFiles.end());
        result.push_back(std::move(run));
    }
    return result;
}

wxString DescribeRunCheck(const RunCheck& check)
{
    const RunManifest& run = check.manifest;
    const wxString name = wxFileName(check.manifestPath).GetFullName();
    const wxString outcome = RunOutcomeText(check.outcome);
    if (run.companyName.empty())
        return outcome + ": " + name;
    wxString text = wxString::Format("%s: %s (\"%s\", %d of %d files", outcome, name, run.companyName,
                                     static_cast<int>(run.files.size()), run.filesExpected);
    if (run.status != RunStatus::Complete)
        text += wxString(", the run ") + RunStatusText(run.status);
    return text + ")";
}

wxString RunCheckStatus(const RunCheck& check)
{
    wxString status = RunOutcomeText(check.outcome);
    if (check.outcome == RunOutcome::BooksDoNotBalance) {
        std::vector<wxString> reports;
        for (const wxString& problem : check.booksProblems) {
            const wxString report = FailedReport(problem);
            if (std::find(reports.begin(), reports.end(), report) == reports.end())
                reports.push_back(report);
        }
        for (size_t i = 0; i < reports.size(); ++i)
            status += (i == 0 ? ": " : ", ") + reports[i];
    } else if (check.outcome == RunOutcome::Damaged && !check.problems.empty() &&
               std::all_of(check.problems.begin(), check.problems.end(),
                           [](const wxString& problem) { return problem.StartsWith("chain: "); })) {
        // The run's own files are whole: a backup it builds on is not, or
        // is not there as named (the problem lines name which).
        const wxString problem = check.problems[0];
        const wxString which = problem.AfterLast(',').Trim(false);
        if (which == wxString("which is ") + RunOutcomeText(RunOutcome::BooksDoNotBalance))
            status += ": its base's books do not balance";
        else if (which.StartsWith("which is "))
            status += ": its base is " + which.Mid(9);
        else
            status += ": its chain is broken";
    }
    return status;
}

void VerifyBaseChain(RunCheck& check, KnownOutcomes& known)
{
    known[check.manifestPath] = check.outcome;
    if (!IsIncremental(check.manifest))
        return;
    std::vector<BaseChainLink> chain;
    wxString error;
    if (!ReadBaseChain(check.manifestPath, chain, error)) {
        check.problems.push_back("chain: " + error);
        check.outcome = RunOutcome::Damaged;
        return;
    }
    chain.pop_back(); // the run itself
    for (const BaseChainLink& link : chain) {
        auto found = known.find(link.path);
        if (found == known.end())
            found = known.emplace(link.path, VerifyRun(link.path).outcome).first;
        if (found->second != RunOutcome::Complete) {
            check.problems.push_back("chain: builds on " + wxFileName(link.path).GetFullName() + ", which is " +
                                     RunOutcomeText(found->second));
            check.outcome = std::max(check.outcome, RunOutcome::Damaged);
        }
    }
}
