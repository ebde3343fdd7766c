#include "support/BackupFolder.h"

#include <wx/filename.h>

#include "archive/ManifestChain.h"
#include "support/TempDir.h"

namespace {

wxString StartOf(const wxString& stamp)
{
    // "2026-12-31-220000" -> "2026-12-31T22:00:00+00:00"
    return stamp.Left(10) + "T" + stamp.Mid(11, 2) + ":" + stamp.Mid(13, 2) + ":" + stamp.Mid(15, 2) + "+00:00";
}

void AddFile(RunManifest& m, const wxString& folder, const wxString& entity, int page, const std::string& content)
{
    ManifestFile file;
    file.name = m.namePart + "-" + entity + "-" + m.stamp + (page > 0 ? wxString::Format("-%d", page) : "") + ".json";
    file.entity = entity;
    file.page = page;
    file.format = "json";
    file.records = 1;
    const wxString path = ListedPath(folder, file.name);
    WriteFileBytes(path, content);
    HashFile(path, file.size, file.sha256);
    m.files.push_back(file);
    ManifestEntity summary;
    summary.name = entity;
    summary.pages = page == 0 ? 1 : page;
    summary.records = 1;
    m.entities.push_back(summary);
}

} // namespace

wxString WriteStampedRun(const wxString& folder, const StampedRun& run)
{
    RunManifest m;
    m.programVersion = ProgramVersion();
    m.companyName = run.company;
    m.companyID = run.companyID;
    m.protocol = "OAuth 2.0";
    m.started = StartOf(run.stamp);
    m.ended = m.started;
    m.namePart = run.company;
    m.stamp = run.stamp;
    m.formats = {"json"};
    m.status = run.status;
    AddFile(m, folder, "CompanyInfo", 0,
            "{\"CompanyInfo\":{\"CompanyName\":\"" + std::string(run.company.utf8_str()) + "\"}}\n");
    AddFile(m, folder, "Customer", 1,
            "{\"QueryResponse\":{\"Customer\":[{\"Id\":\"1\",\"stamp\":\"" + std::string(run.stamp.utf8_str()) +
                "\"}]}}\n");
    m.filesExpected = static_cast<int>(m.files.size());
    if (run.attachments > 0) {
        const wxString sub = AttachmentFolderName(m.namePart, m.stamp);
        wxFileName::Mkdir(wxFileName(folder, sub).GetFullPath());
        m.attachmentsExpected = run.attachments;
        for (int i = 1; i <= run.attachments; ++i) {
            ManifestAttachment file;
            file.name = sub + wxString::Format("/%d-receipt.pdf", 5000 + i);
            const wxString path = ListedPath(folder, file.name);
            WriteFileBytes(path, std::string(1000 * i, static_cast<char>('a' + i)));
            HashFile(path, file.size, file.sha256);
            m.attachments.push_back(file);
        }
    }
    if (!run.base.empty()) {
        m.base.name = run.base;
        std::uint64_t size = 0;
        HashFile(wxFileName(folder, run.base).GetFullPath(), size, m.base.sha256);
    }
    if (run.chain)
        LinkToPrevious(m, folder);
    const wxString path = wxFileName(folder, ManifestFileName(m.namePart, m.stamp)).GetFullPath();
    WriteManifest(m, path);
    return path;
}

void RewriteManifest(const wxString& path, void (*change)(RunManifest&))
{
    RunManifest m;
    wxString error;
    if (!ReadManifest(path, m, error))
        return;
    change(m);
    WriteManifest(m, path);
}
