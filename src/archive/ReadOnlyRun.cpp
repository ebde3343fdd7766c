#include "archive/ReadOnlyRun.h"

#include <functional>

#include <wx/filefn.h>
#include <wx/filename.h>

namespace {

const int kWriteBits = 0222;
const int kOwnerWrite = 0200;

bool ChangeMode(const wxString& path, const std::function<int(int)>& change)
{
    wxStructStat status;
    if (wxStat(path, &status) != 0)
        return false;
    const int mode = static_cast<int>(status.st_mode & 07777);
    const int wanted = change(mode);
    return wanted == mode || wxFileName(path).SetPermissions(wanted);
}

bool ForEachPath(const wxString& manifestPath, const RunManifest& run, const std::function<bool(const wxString&)>& each)
{
    const wxString folder = wxFileName(manifestPath).GetPath();
    bool ok = true;
    for (const ManifestFile& file : run.files)
        ok = each(ListedPath(folder, file.name)) && ok;
    for (const ManifestReport& file : run.reports)
        ok = each(ListedPath(folder, file.name)) && ok;
    for (const ManifestAttachment& file : run.attachments)
        ok = each(ListedPath(folder, file.name)) && ok;
    const wxString attachments = wxFileName(folder, AttachmentFolderName(run.namePart, run.stamp)).GetFullPath();
    if (wxFileName::DirExists(attachments))
        ok = each(attachments) && ok;
    return each(manifestPath) && ok;
}

} // namespace

bool MakeRunReadOnly(const wxString& manifestPath, const RunManifest& run)
{
    return ForEachPath(manifestPath, run, [](const wxString& path) {
        return ChangeMode(path, [](int mode) { return mode & ~kWriteBits; });
    });
}

bool MakeRunWritable(const wxString& manifestPath, const RunManifest& run)
{
    return ForEachPath(manifestPath, run, [](const wxString& path) {
        return ChangeMode(path, [](int mode) { return mode | kOwnerWrite; });
    });
}
