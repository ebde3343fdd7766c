// verify --chain, prune and export as a scheduler or an auditor runs them.
#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "support/BackupFolder.h"
#include "support/CliRun.h"
#include "support/TempDir.h"

namespace {

struct Folder {
    Folder()
    {
        for (const char* stamp : {"2026-10-31-023000", "2026-11-30-023000", "2026-12-30-023000", "2026-12-31-023000"}) {
            StampedRun run;
            run.stamp = stamp;
            manifests.push_back(WriteStampedRun(dir.Path(), run));
        }
    }
    std::map<std::string, std::string> Env() const
    {
        return {{"HOME", Str(home.Path())},
                {"XDG_CONFIG_HOME", Str(home.Path())},
                {"PATH", "/usr/bin:/bin"},
                {"LC_ALL", "C.UTF-8"}};
    }
    RunResult Run(std::vector<std::string> args) const { return RunCli(args, Env()); }

    TempDir dir, home, out;
    std::vector<wxString> manifests;
};

} // namespace

TEST(CliEvidence, VerifyChainSaysWhatBroke)
{
    REQUIRE_CLI();
    Folder f;
    RunResult result = f.Run({"verify", "--chain", Str(f.dir.Path())});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("chain of \"Acme\" (company ID 9130): intact, 4 backups"), std::string::npos)
        << result.out;

    ASSERT_TRUE(wxRemoveFile(f.manifests[1]));
    result = f.Run({"verify", "--chain", "--quiet", Str(f.dir.Path())});
    EXPECT_EQ(result.status, 11);
    EXPECT_NE(result.out.find("chain of \"Acme\" (company ID 9130): broken"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  missing: backup 2 (Acme-Manifest-2026-11-30-023000.json), which backup 3 "
                              "(Acme-Manifest-2026-12-30-023000.json) follows, is not in the folder"),
              std::string::npos)
        << result.out;

    for (const auto& [args, error] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"verify", "--company", "9130", Str(f.dir.Path())}, "--company goes with --chain"},
             {{"verify", "--chain", Str(f.manifests[0])}, "--chain checks a folder"}}) {
        const RunResult refused = f.Run(args);
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find(error), std::string::npos) << refused.err;
    }
}

TEST(CliEvidence, PruneShowsItsPlanAndRemovesOnlyWithYes)
{
    REQUIRE_CLI();
    Folder f;
    const std::string folder = Str(f.dir.Path());
    RunResult result = f.Run({"prune", folder, "--keep-monthly", "2", "--dry-run"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "\"Acme\" (company ID 9130):\n"
                          "  keep    Acme-Manifest-2026-12-31-023000.json (monthly 2026-12)\n"
                          "  remove  Acme-Manifest-2026-12-30-023000.json (no rule keeps it)\n"
                          "  keep    Acme-Manifest-2026-11-30-023000.json (monthly 2026-11)\n"
                          "  remove  Acme-Manifest-2026-10-31-023000.json (no rule keeps it)\n"
                          "Would keep 2 and remove 2 backups (nothing was changed).\n");
    EXPECT_TRUE(wxFileName::FileExists(f.manifests[0]));

    result = f.Run({"prune", folder, "--keep-monthly", "2", "--yes"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Kept 2 and removed 2 backups"), std::string::npos);
    EXPECT_FALSE(wxFileName::FileExists(f.manifests[0]));
    EXPECT_TRUE(wxFileName::FileExists(f.manifests[1]));
    result = f.Run({"verify", "--chain", folder});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("  backup 3 (Acme-Manifest-2026-12-30-023000.json) was pruned on "), std::string::npos)
        << result.out;

    for (const auto& [args, error] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"prune", folder, "--dry-run"}, "give at least one --keep-... rule"},
             {{"prune", folder, "--keep-last", "2"}, "give either --dry-run"},
             {{"prune", folder, "--keep-last", "0", "--yes"}, "--keep-last needs a whole number from 1"},
             {{"prune", folder, "--keep-last", "2", "--yes", "--company", "77"}, "no backup manifest in"}}) {
        const RunResult refused = f.Run(args);
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find(error), std::string::npos) << refused.err;
    }
}

TEST(CliEvidence, ExportThenVerifyTheZip)
{
    REQUIRE_CLI();
    Folder f;
    const std::string zip = Str(f.out.File("audit.zip"));
    RunResult result = f.Run({"export", Str(f.manifests[3]), zip});
    EXPECT_EQ(result.status, 0) << result.err;
    result = f.Run({"verify", zip});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out.rfind("complete: audit.zip (\"Acme\", 2 of 2 files)", 0), 0u) << result.out;

    result = f.Run({"export", Str(f.manifests[3]), zip});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("will not replace"), std::string::npos);

    std::string bytes = ReadFileBytes(f.out.File("audit.zip"));
    bytes[bytes.size() / 2] ^= 1;
    ASSERT_TRUE(WriteFileBytes(f.out.File("audit.zip"), bytes));
    result = f.Run({"verify", zip});
    EXPECT_EQ(result.status, 11) << result.out;
    EXPECT_EQ(result.out.rfind("damaged: audit.zip", 0), 0u) << result.out;
}
