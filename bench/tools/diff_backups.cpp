// The two sides of the comparison benchmark (bench/diff.sh):
//   diff_backups write FOLDER [PAGES]   two JSON backups of PAGES x 1000
//                                       invoices; the newer one has one page
//                                       of changed invoices and one deleted
//   diff_backups read MANIFEST MANIFEST reads every record of both once, as
//                                       the comparison reads them, and
//                                       compares nothing
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wx/filename.h>
#include <wx/init.h>

#include "InvoicePage.h"
#include "archive/BackupSource.h"
#include "backup/Manifest.h"

namespace {

bool WriteFile(const wxString& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.utf8_str(), "wb");
    return file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fclose(file) == 0;
}

bool WriteBackup(const wxString& folder, const wxString& stamp, int pages, bool newer)
{
    RunManifest manifest;
    manifest.programVersion = ProgramVersion();
    manifest.companyName = "Bench Bakery";
    manifest.companyID = "9130350000000001";
    manifest.protocol = "OAuth 2.0";
    manifest.started = manifest.ended = "2026-12-31T04:00:00+00:00";
    manifest.namePart = "Bench_Bakery";
    manifest.stamp = stamp;
    manifest.formats.push_back("json raw");
    manifest.status = RunStatus::Complete;
    ManifestEntity entity;
    entity.name = "Invoice";
    for (int page = 1; page <= pages; ++page) {
        const int records = newer && page == pages ? 999 : 1000; // the newer lacks the last invoice
        const unsigned seed = 20161106 + page + (newer && page == pages / 2 ? 7777 : 0);
        const InvoicePage made = MakeInvoicePage(records, seed, 100 + (page - 1) * 1000);
        ManifestFile file;
        file.name = wxString::Format("Bench_Bakery-Invoice-%s%s.json", stamp,
                                     page > 1 ? wxString::Format("-%d", page) : wxString());
        file.entity = "Invoice";
        file.page = page;
        file.format = "json";
        file.records = records;
        const wxString path = wxFileName(folder, file.name).GetFullPath();
        if (!WriteFile(path, made.json) || !HashFile(path, file.size, file.sha256))
            return false;
        manifest.files.push_back(file);
        ++entity.pages;
        entity.records += records;
    }
    manifest.entities.push_back(entity);
    manifest.filesExpected = pages;
    return WriteManifest(manifest, wxFileName(folder, ManifestFileName(manifest.namePart, stamp)).GetFullPath());
}

int ReadBoth(const char* older, const char* newer)
{
    long records = 0;
    for (const char* path : {older, newer}) {
        archive::OpenResult opened = archive::OpenBackup(wxString::FromUTF8(path), wxString(), false);
        if (!opened.source) {
            std::fprintf(stderr, "%s\n", opened.error.c_str());
            return 1;
        }
        std::string error;
        for (const std::string& entity : opened.source->Entities())
            if (!opened.source->ForEach(
                    entity, [&](const std::string&, const archive::Value&) { return ++records > 0; }, error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
    }
    std::printf("%ld records read\n", records);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer toolkit;
    if (argc >= 3 && std::strcmp(argv[1], "write") == 0) {
        const int pages = argc > 3 ? std::atoi(argv[3]) : 100;
        const wxString folder = wxString::FromUTF8(argv[2]);
        return WriteBackup(folder, "2026-11-30-040000", pages, false) &&
                       WriteBackup(folder, "2026-12-31-040000", pages, true)
                   ? 0
                   : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "read") == 0)
        return ReadBoth(argv[2], argv[3]);
    std::fprintf(stderr, "usage: diff_backups write FOLDER [PAGES] | read MANIFEST MANIFEST\n");
    return 2;
}
