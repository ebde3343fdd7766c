// Whole runs against the local sandbox leave backups that hold up as
// evidence: chained to the one before, read-only when asked, and prunable.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/filename.h>

#include "archive/ManifestChain.h"
#include "archive/ReadOnlyRun.h"
#include "archive/Retention.h"
#include "backup/BackupListener.h"
#include "backup/ManifestVerify.h"
#include "backup/WorkerThread.h"
#include "support/LogCapture.h"
#include "support/Sandbox.h"
#include "support/SandboxClient.h"
#include "support/TempDir.h"

namespace {

class QuietListener : public BackupListener {
public:
    void SetMessage(wxString) override {}
    bool IsCancelled() override { return false; }
    void QueueWorkerEvent(int) override {}
};

bool Writable(const wxString& path)
{
    struct stat status;
    return stat(path.utf8_str(), &status) == 0 && (status.st_mode & 0222) != 0;
}

} // namespace

TEST(BackupEvidence, ReadOnlyRunsChainAndCanStillBePruned)
{
    Sandbox sandbox({"--profile", "tiny"});
    ASSERT_TRUE(sandbox.Started());
    LogCapture log;
    SandboxClient connection(sandbox);
    ASSERT_TRUE(connection.connected) << log.Dump();
    TempDir out;
    std::vector<wxString> manifests;
    for (int run = 0; run < 2; ++run) {
        QuietListener listener;
        WorkerThread worker(&listener);
        worker.client = &connection.client;
        worker.outputFolder = out.Path();
        worker.saveJSON = true;
        worker.saveAttachments = true;
        worker.readOnlyFiles = true;
        worker.RunHere();
        ASSERT_EQ(worker.GetRunStatus(), RunStatus::Complete) << log.Dump();
        manifests.push_back(worker.GetManifestPath());
        // Time stamps are to the second.
        if (run == 0)
            wxSleep(1);
    }

    RunManifest first, second;
    wxString error;
    ASSERT_TRUE(ReadManifest(manifests[0], first, error));
    ASSERT_TRUE(ReadManifest(manifests[1], second, error));
    EXPECT_EQ(second.sequence, 2);
    EXPECT_EQ(second.previous.name, wxFileName(manifests[0]).GetFullName());
    EXPECT_FALSE(Writable(manifests[1]));
    ASSERT_FALSE(second.files.empty());
    ASSERT_FALSE(second.attachments.empty());
    EXPECT_FALSE(Writable(ListedPath(out.Path(), second.files[0].name)));
    EXPECT_FALSE(Writable(ListedPath(out.Path(), second.attachments[0].name)));
    EXPECT_FALSE(Writable(out.File(AttachmentFolderName(second.namePart, second.stamp))));
    EXPECT_EQ(VerifyRun(manifests[1]).outcome, RunOutcome::Complete);
    const std::vector<ChainReport> chains = CheckChains(out.Path(), wxString());
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_TRUE(chains[0].Intact());

    RetentionRules rules;
    rules.last = 1;
    std::vector<wxString> errors;
    ASSERT_TRUE(ApplyPrune(out.Path(), PlanPrune(out.Path(), rules, wxString()), errors))
        << (errors.empty() ? "" : errors[0].ToStdString());
    EXPECT_FALSE(wxFileName::FileExists(manifests[0]));
    EXPECT_FALSE(wxFileName::DirExists(out.File(AttachmentFolderName(first.namePart, first.stamp))));
    EXPECT_TRUE(wxFileName::DirExists(out.File(AttachmentFolderName(second.namePart, second.stamp))));
    EXPECT_TRUE(CheckChains(out.Path(), wxString())[0].Intact());
    // So that the folder can go, for a user who is not root too.
    MakeRunWritable(manifests[1], second);
}
