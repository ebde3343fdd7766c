// The chain that links a company's backups in a folder: each manifest names
// the one before it, so that a removed, changed, reordered or slipped-in
// backup is found and named.
#include <functional>

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "archive/ManifestChain.h"
#include "support/BackupFolder.h"
#include "support/TempDir.h"

namespace {

const char* const kStamps[] = {"2026-12-27-023000", "2026-12-28-023000", "2026-12-29-023000", "2026-12-30-023000",
                               "2026-12-31-023000"};

std::vector<wxString> FiveBackups(const TempDir& dir)
{
    std::vector<wxString> manifests;
    for (const char* stamp : kStamps) {
        StampedRun run;
        run.stamp = stamp;
        manifests.push_back(WriteStampedRun(dir.Path(), run));
    }
    return manifests;
}

std::string AllProblems(const std::vector<ChainReport>& reports)
{
    std::string text;
    for (const ChainReport& report : reports) {
        for (const wxString& problem : report.problems)
            text += problem.utf8_str().data() + std::string("\n");
    }
    return text;
}

void RemoveRun(const wxString& manifest)
{
    RunManifest m;
    wxString error;
    ASSERT_TRUE(ReadManifest(manifest, m, error));
    for (const ManifestFile& file : m.files)
        wxRemoveFile(wxFileName(wxFileName(manifest).GetPath(), file.name).GetFullPath());
    wxRemoveFile(manifest);
}

RunManifest Read(const wxString& path)
{
    RunManifest m;
    wxString error;
    EXPECT_TRUE(ReadManifest(path, m, error)) << error;
    return m;
}

wxString Name(const wxString& path)
{
    return wxFileName(path).GetFullName();
}

} // namespace

TEST(ManifestChain, FiveBackupsLinkEachToTheOneBefore)
{
    TempDir dir;
    const std::vector<wxString> manifests = FiveBackups(dir);
    for (size_t i = 0; i < manifests.size(); ++i) {
        const RunManifest m = Read(manifests[i]);
        EXPECT_EQ(m.sequence, static_cast<int>(i + 1));
        if (i == 0) {
            EXPECT_TRUE(m.previous.empty());
            continue;
        }
        EXPECT_EQ(m.previous.name, Name(manifests[i - 1]));
        std::uint64_t size = 0;
        std::string sha256;
        ASSERT_TRUE(HashFile(manifests[i - 1], size, sha256));
        EXPECT_EQ(m.previous.sha256, sha256);
    }
    const std::vector<ChainReport> reports = CheckChains(dir.Path(), wxString());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].Intact()) << AllProblems(reports);
    EXPECT_EQ(reports[0].backups.size(), 5u);
    EXPECT_EQ(reports[0].companyID, "9130");
}

TEST(ManifestChain, EachBreakIsFoundAndNamed)
{
    struct Case {
        const char* what;
        std::function<void(const TempDir&, const std::vector<wxString>&)> breakIt;
        const char* expected;
    };
    const Case cases[] = {
        {"removed", [](const TempDir&, const std::vector<wxString>& m) { RemoveRun(m[2]); },
         "missing: backup 3 (Acme-Manifest-2026-12-29-023000.json), which backup 4"},
        {"edited",
         [](const TempDir&, const std::vector<wxString>& m) {
             RewriteManifest(m[2], [](RunManifest& run) { run.companyName = "Acme (edited)"; });
         },
         "changed: Acme-Manifest-2026-12-29-023000.json is not the manifest that backup 4"},
        {"reordered",
         [](const TempDir&, const std::vector<wxString>& m) {
             // A careful forger moves backup 3 before backup 2 and mends backup 4's link.
             RewriteManifest(m[2], [](RunManifest& run) { run.started = "2026-12-27T01:00:00+00:00"; });
             static std::string sha256;
             std::uint64_t size = 0;
             HashFile(m[2], size, sha256);
             RewriteManifest(m[3], [](RunManifest& run) { run.previous.sha256 = sha256; });
         },
         "reordered: backup 3 (Acme-Manifest-2026-12-29-023000.json) began before"},
        {"inserted without a number",
         [](const TempDir& dir, const std::vector<wxString>&) {
             StampedRun run;
             run.stamp = "2026-12-29-120000";
             run.chain = false;
             WriteStampedRun(dir.Path(), run);
         },
         "inserted: Acme-Manifest-2026-12-29-120000.json is not in the chain"},
        {"inserted with a number taken",
         [](const TempDir& dir, const std::vector<wxString>& m) {
             StampedRun run;
             run.stamp = "2026-12-29-120000";
             const wxString extra = WriteStampedRun(dir.Path(), run);
             static RunManifest third;
             third = Read(m[2]);
             RewriteManifest(extra, [](RunManifest& r) {
                 r.sequence = third.sequence;
                 r.previous = third.previous;
             });
         },
         "inserted: 2 backups are numbered 3 in the chain"},
        {"renamed",
         [](const TempDir& dir, const std::vector<wxString>& m) {
             wxRenameFile(m[1], dir.File("Acme-Manifest-2026-12-28-023001.json"));
         },
         "renamed: Acme-Manifest-2026-12-28-023000.json, which backup 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::vector<wxString> manifests = FiveBackups(dir);
        c.breakIt(dir, manifests);
        const std::vector<ChainReport> reports = CheckChains(dir.Path(), wxString());
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0].Intact());
        EXPECT_NE(AllProblems(reports).find(c.expected), std::string::npos) << AllProblems(reports);
    }
}

TEST(ManifestChain, BackupsOfEarlierReleasesStartTheChain)
{
    TempDir dir;
    for (const char* stamp : {"2026-12-01-023000", "2026-12-02-023000"}) {
        StampedRun run;
        run.stamp = stamp;
        run.chain = false;
        WriteStampedRun(dir.Path(), run);
    }
    StampedRun run;
    run.stamp = "2026-12-03-023000";
    const RunManifest first = Read(WriteStampedRun(dir.Path(), run));
    EXPECT_EQ(first.sequence, 1);
    EXPECT_EQ(first.previous.name, "Acme-Manifest-2026-12-02-023000.json");
    run.stamp = "2026-12-04-023000";
    EXPECT_EQ(Read(WriteStampedRun(dir.Path(), run)).sequence, 2);

    const std::vector<ChainReport> reports = CheckChains(dir.Path(), wxString());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].Intact()) << AllProblems(reports);
    EXPECT_EQ(reports[0].unchained, 2);
    ASSERT_FALSE(reports[0].notes.empty());
    EXPECT_EQ(reports[0].notes[0], "2 backups were made before backups were chained; the chain starts after them");
}

TEST(ManifestChain, EachCompanyHasAChainOfItsOwn)
{
    TempDir dir;
    for (const char* stamp : kStamps) {
        for (const char* id : {"9130", "4620"}) {
            StampedRun run;
            run.stamp = stamp;
            run.companyID = id;
            run.company = wxString("Co") + id;
            WriteStampedRun(dir.Path(), run);
        }
    }
    const std::vector<ChainReport> all = CheckChains(dir.Path(), wxString());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].companyID, "4620");
    EXPECT_EQ(all[1].companyID, "9130");
    EXPECT_TRUE(all[0].Intact() && all[1].Intact()) << AllProblems(all);
    EXPECT_EQ(Read(dir.File("Co4620-Manifest-2026-12-31-023000.json")).sequence, 5);

    RemoveRun(dir.File("Co9130-Manifest-2026-12-29-023000.json"));
    const std::vector<ChainReport> one = CheckChains(dir.Path(), "4620");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one[0].Intact());
    EXPECT_FALSE(CheckChains(dir.Path(), "9130")[0].Intact());
}

TEST(ManifestTimes, OffsetsAreTakenIntoAccount)
{
    EXPECT_EQ(ParseManifestTime("2026-12-31T23:30:00+01:00"), ParseManifestTime("2026-12-31T22:30:00+00:00"));
    EXPECT_TRUE(
        ParseManifestTime("2026-12-31T22:30:00-05:30").IsLaterThan(ParseManifestTime("2027-01-01T03:00:00+00:00")));
    for (const char* bad : {"", "2026-12-31 22:30:00+00:00", "2026-13-31T22:30:00+00:00", "2026-12-31T22:30:00Z"})
        EXPECT_FALSE(ParseManifestTime(bad).IsValid()) << bad;
}
