// Run names in a shared output folder: a run never takes the stamp of a run
// that is writing or has written there.
#include <memory>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "Common/FileBytes.h"
#include "backup/Manifest.h"
#include "backup/RunReservation.h"
#include "support/TempDir.h"

namespace {

const wxDateTime kStart(16, wxDateTime::Dec, 2026, 4, 0, 12);

int HiddenFiles(const wxString& folder)
{
    wxArrayString found;
    wxDir::GetAllFiles(folder, &found, ".*", wxDIR_FILES | wxDIR_HIDDEN);
    return static_cast<int>(found.size());
}

} // namespace

TEST(RunReservation, StampsOfRunningAndFinishedRunsAreNotTakenAgain)
{
    TempDir dir;
    auto first = std::make_unique<RunReservation>();
    first->Reserve(dir.Path(), "Acme_Ltd", kStart);
    EXPECT_EQ(first->Stamp(), "-2026-12-16-040012");
    // The marker names its process, so that a killed run's can be cleared.
    std::string owner;
    ASSERT_TRUE(ReadFileBytes(dir.File(".Acme_Ltd-Run-2026-12-16-040012.reserved"), owner));
    EXPECT_EQ(owner, std::to_string(getpid()));

    // Another run of the same name part in the same second, while the first
    // one writes.
    RunReservation second;
    second.Reserve(dir.Path(), "Acme_Ltd", kStart);
    EXPECT_EQ(second.Stamp(), "-2026-12-16-040013");

    // Another company's runs are not in the way.
    RunReservation other;
    other.Reserve(dir.Path(), "Harbourview", kStart);
    EXPECT_EQ(other.Stamp(), "-2026-12-16-040012");

    // The first run ends: its marker goes, its manifest stays and keeps the
    // stamp taken; so do an attachment folder of a run without a manifest
    // and the company information of a run killed before either, whose
    // marker is gone too: its pages would otherwise mix with the new run's.
    ASSERT_TRUE(WriteFileBytes(dir.File(ManifestFileName("Acme_Ltd", "2026-12-16-040012")), "{}"));
    first.reset();
    ASSERT_TRUE(wxMkdir(dir.File(AttachmentFolderName("Acme_Ltd", "2026-12-16-040014"))));
    ASSERT_TRUE(WriteFileBytes(dir.File("Acme_Ltd-CompanyInfo-2026-12-16-040015.csv"), "\"Name\"\n"));
    RunReservation third;
    third.Reserve(dir.Path(), "Acme_Ltd", kStart);
    EXPECT_EQ(third.Stamp(), "-2026-12-16-040016");
    EXPECT_EQ(HiddenFiles(dir.Path()), 3); // the markers of the three running runs
}

TEST(RunReservation, FolderWithoutRoomForAMarkerKeepsTheStartStamp)
{
    TempDir dir;
    RunReservation reservation;
    reservation.Reserve(dir.File("missing"), "Acme_Ltd", kStart);
    EXPECT_EQ(reservation.Stamp(), "-2026-12-16-040012");
    EXPECT_FALSE(wxDirExists(dir.File("missing")));
}
