// The sealed ZIP of a backup: what it holds, that it checks itself without
// being unpacked, and that sha256sum checks it without Quillvault.
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/filename.h>

#include "archive/SealedExport.h"
#include "support/BackupFolder.h"
#include "support/TempDir.h"

namespace {

std::string Problems(const RunCheck& check)
{
    std::string text;
    for (const wxString& problem : check.problems)
        text += std::string(problem.utf8_str()) + "\n";
    return text;
}

struct Exported {
    Exported()
    {
        StampedRun run;
        run.attachments = 2;
        manifest = WriteStampedRun(dir.Path(), run);
        zip = out.File("sealed.zip");
        wxString error;
        ok = ExportRun(manifest, zip, error);
        EXPECT_TRUE(ok) << error;
    }
    TempDir dir, out;
    wxString manifest, zip;
    bool ok = false;
};

} // namespace

TEST(SealedExport, HoldsTheBackupAndVerifiesItself)
{
    Exported e;
    ASSERT_TRUE(e.ok);
    EXPECT_TRUE(IsZipFile(e.zip));
    EXPECT_FALSE(IsZipFile(e.manifest));
    EXPECT_FALSE(wxFileName::FileExists(e.zip + ".part"));
    const RunCheck check = VerifyExport(e.zip);
    EXPECT_EQ(check.outcome, RunOutcome::Complete) << Problems(check);
    EXPECT_EQ(check.manifest.companyID, "9130");
    EXPECT_EQ(check.manifest.attachments.size(), 2u);
}

TEST(SealedExport, Sha256sumChecksItUnpacked)
{
#ifdef _WIN32
    GTEST_SKIP() << "unzip and sha256sum are Linux's tools; the Windows build reads the same export";
#endif
    Exported e;
    ASSERT_TRUE(e.ok);
    TempDir unpacked;
    const std::string unzip = "/usr/bin/python3 -m zipfile -e '" + std::string(e.zip.utf8_str()) + "' '" +
                              std::string(unpacked.Path().utf8_str()) + "'";
    ASSERT_EQ(std::system(unzip.c_str()), 0);
    const std::string readme = ReadFileBytes(unpacked.File("README.txt"));
    EXPECT_NE(readme.find("sha256sum -c SHA256SUMS"), std::string::npos);
    EXPECT_NE(readme.find("company ID 9130"), std::string::npos);
    const std::string check =
        "cd '" + std::string(unpacked.Path().utf8_str()) + "' && sha256sum --quiet --strict -c SHA256SUMS";
    EXPECT_EQ(std::system(check.c_str()), 0);
    const std::string sums = ReadFileBytes(unpacked.File("SHA256SUMS"));
    EXPECT_NE(sums.find("  Acme-Attachments-2026-12-31-220000/5001-receipt.pdf\n"), std::string::npos);
    EXPECT_NE(sums.find("  Acme-Manifest-2026-12-31-220000.json\n"), std::string::npos);
    EXPECT_NE(sums.find("  README.txt\n"), std::string::npos);
}

TEST(SealedExport, AFlippedByteAnywhereIsFound)
{
    Exported e;
    ASSERT_TRUE(e.ok);
    const std::string bytes = ReadFileBytes(e.zip);
    ASSERT_GT(bytes.size(), 200u);
    // Through local headers, compressed data and the central directory.
    for (size_t at = 0; at < bytes.size(); at += 7) {
        SCOPED_TRACE(at);
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
        const wxString path = e.out.File("damaged.zip");
        ASSERT_TRUE(WriteFileBytes(path, damaged));
        EXPECT_NE(VerifyExport(path).outcome, RunOutcome::Complete);
    }
    const wxString cut = e.out.File("cut.zip");
    ASSERT_TRUE(WriteFileBytes(cut, bytes.substr(0, bytes.size() / 2)));
    EXPECT_EQ(VerifyExport(cut).outcome, RunOutcome::Damaged);
}

TEST(SealedExport, ADamagedBackupIsNotSealed)
{
    TempDir dir, out;
    StampedRun run;
    const wxString manifest = WriteStampedRun(dir.Path(), run);
    ASSERT_TRUE(WriteFileBytes(dir.File("Acme-Customer-2026-12-31-220000-1.json"), "{}"));
    wxString error;
    EXPECT_FALSE(ExportRun(manifest, out.File("x.zip"), error));
    EXPECT_TRUE(error.StartsWith("the backup is damaged (changed: Acme-Customer-2026-12-31-220000-1.json (2 bytes"))
        << error;
    EXPECT_FALSE(wxFileName::FileExists(out.File("x.zip")));
}
