#include "support/BackupFixture.h"

#include <wx/filename.h>

#include "backup/Manifest.h"
#include "reports/ReportRequests.h"
#include "support/TempDir.h"

wxString WriteFixtureRun(const wxString& folder, const FixtureRun& run)
{
    RunManifest manifest;
    manifest.programVersion = ProgramVersion();
    manifest.companyName = wxString::FromUTF8(run.company);
    manifest.companyID = wxString::FromUTF8(run.companyID);
    manifest.protocol = "OAuth 2.0";
    manifest.started = wxString::FromUTF8(run.started);
    manifest.ended = manifest.started;
    manifest.namePart = wxString::FromUTF8(run.company);
    manifest.namePart.Replace(" ", "_");
    manifest.stamp = wxString::FromUTF8(run.stamp);
    manifest.formats.push_back(wxString::FromUTF8(run.format));
    manifest.status = RunStatus::Complete;
    const wxString extension = wxString::FromUTF8(run.format).BeforeFirst(' ');
    for (const FixturePage& page : run.pages) {
        wxString name = manifest.namePart + "-" + wxString::FromUTF8(page.entity) + "-" + manifest.stamp;
        if (page.page > 1)
            name += wxString::Format("-%d", page.page);
        name += "." + extension;
        const wxString path = wxFileName(folder, name).GetFullPath();
        WriteFileBytes(path, page.text);
        ManifestFile file;
        file.name = name;
        file.entity = wxString::FromUTF8(page.entity);
        file.page = page.page;
        file.format = extension;
        HashFile(path, file.size, file.sha256);
        manifest.files.push_back(file);
        bool known = false;
        for (ManifestEntity& entity : manifest.entities)
            if (entity.name == file.entity)
                known = true, ++entity.pages;
        if (!known) {
            ManifestEntity entity;
            entity.name = file.entity;
            entity.pages = 1;
            manifest.entities.push_back(entity);
        }
    }
    manifest.filesExpected = static_cast<int>(manifest.files.size());
    for (const FixtureReport& report : run.reports) {
        const ReportRequest request{report.report, report.basis, report.span, {}};
        const wxString name = ReportFileName(manifest.namePart, request, manifest.stamp) + "." + extension;
        const wxString path = wxFileName(folder, name).GetFullPath();
        WriteFileBytes(path, report.text);
        ManifestReport file;
        file.name = name;
        file.report = wxString::FromUTF8(report.report);
        file.basis = wxString::FromUTF8(report.basis);
        file.span = report.span;
        file.parameters = wxString::FromUTF8(report.parameters);
        file.format = extension;
        HashFile(path, file.size, file.sha256);
        manifest.reports.push_back(file);
    }
    if (!run.reports.empty())
        manifest.reportsExpected = static_cast<int>(run.reports.size());
    if (!run.baseManifest.empty()) {
        const wxString base = wxString::FromUTF8(run.baseManifest);
        std::uint64_t size = 0;
        manifest.base.name = wxFileName(base).GetFullName();
        HashFile(base, size, manifest.base.sha256);
        manifest.changedSince = manifest.started;
    }
    const wxString path = wxFileName(folder, ManifestFileName(manifest.namePart, manifest.stamp)).GetFullPath();
    WriteManifest(manifest, path);
    return path;
}

std::string JsonQueryPage(const std::string& entity, const std::vector<std::string>& records)
{
    std::string text = "{\"QueryResponse\":{\"" + entity + "\":[";
    for (size_t i = 0; i < records.size(); ++i)
        text += (i ? "," : "") + records[i];
    return text + "],\"startPosition\":1,\"maxResults\":" + std::to_string(records.size()) +
           "},\"time\":\"2026-12-31T04:00:00.000-08:00\"}";
}

std::string JsonReadPage(const std::string& entity, const std::string& record)
{
    return "{\"" + entity + "\":" + record + ",\"time\":\"2026-12-31T04:00:00.000-08:00\"}";
}
