// Changes of the credential file made by several programs at once, a file that
// is there but cannot be read, company renames and who may read the files.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <wx/filename.h>

#include "Common/FileLock.h"
#include "Common/UserInteraction.h"
#include "test_QBLockFileFixture.h"

using namespace lockfiletest;

namespace {

// Offers the first stored company and remembers the list it was shown.
class FirstChoice : public UserInteraction {
public:
    int ChooseFromList(const wxString&, const wxString&, const wxArrayString& choices) override
    {
        offered.assign(choices.begin(), choices.end());
        return 0;
    }
    bool ConfirmOkCancel(const wxString&, const wxString&) override { return false; }
    bool AskYesNo(const wxString&, const wxString&) override { return false; }
    void OpenBrowser(const wxString&) override {}
    void WaitForBrowser(int) override {}
    bool EnterAuthorisationCodes(const wxString&, wxString&, wxString&) override { return false; }

    std::vector<wxString> offered;
};

std::vector<wxString> Names(const QBLockFile& lock)
{
    return std::vector<wxString>(lock.GetNames().begin(), lock.GetNames().end());
}

mode_t ModeOf(const wxString& path)
{
    struct stat info;
    return stat(path.fn_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

class CredentialFileChanges : public LockFileTest {
protected:
    std::vector<wxString> NamesInFile()
    {
        QBLockFile reread;
        Unlock(reread);
        return Names(reread);
    }
};

} // namespace

TEST_F(CredentialFileChanges, StoresOfSeveralProgramsAtOnceAllStay)
{
    QBLockFile window;
    Open(window);
    QBLockFile commandLine;
    Unlock(commandLine);
    // Each stores into what the file holds now, not into the list it read.
    ASSERT_TRUE(Store(window, "One", Sample(1)));
    ASSERT_TRUE(Store(commandLine, "Two", Sample(2)));
    ASSERT_TRUE(Store(window, "One", Sample(1))); // a renewal
    EXPECT_THAT(NamesInFile(), testing::UnorderedElementsAre("One", "Two"));

    // Processes racing each other, as overlapping authorisations and token
    // refreshes do.
    const int kProcesses = 6;
    std::vector<pid_t> children;
    for (int n = 0; n < kProcesses; ++n) {
        const pid_t pid = fork();
        if (pid == 0) {
            QBLockFile mine;
            wxString candidate(password);
            const bool ok = mine.Load(consumerKey) && mine.CheckPassword(candidate);
            bool stored = ok;
            for (int round = 0; round < 5 && stored; ++round)
                stored = Store(mine, wxString::Format("Process %d", n), Sample(10 + n));
            _exit(stored ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<wxString> names = NamesInFile();
    EXPECT_EQ(names.size(), static_cast<size_t>(kProcesses + 2));
    for (int n = 0; n < kProcesses; ++n)
        EXPECT_THAT(names, testing::Contains(wxString::Format("Process %d", n)));
}

TEST_F(CredentialFileChanges, ChoosingACompanySeesWhatAnotherProgramStored)
{
    FirstChoice chooser;
    QBLockFile window;
    window.SetUserInteraction(&chooser);
    Open(window);
    ASSERT_TRUE(Store(window, "One", Sample(1)));

    QBLockFile commandLine;
    Unlock(commandLine);
    ASSERT_TRUE(Store(commandLine, "Two", Sample(2)));

    wxString chosen;
    EXPECT_EQ(window.ChooseCompany(chosen), 1);
    EXPECT_EQ(chooser.offered, (std::vector<wxString>{"One", "Two", "--NEW--"}));
    EXPECT_TRUE(LoadRecord(window, "Two").ok);
    // The checked password is kept: the window stores without asking again.
    EXPECT_TRUE(Store(window, "Three", Sample(3)));
    EXPECT_THAT(NamesInFile(), testing::UnorderedElementsAre("One", "Two", "Three"));
}

// Two programs that both found no credential file (a first authorise in the
// window and on the command line): the one whose new password comes second
// must not replace the file the first has made and stored a company in.
TEST_F(CredentialFileChanges, ANewFileNeverReplacesOneMadeMeanwhile)
{
    QBLockFile first;
    Open(first);
    ASSERT_TRUE(Store(first, "One", Sample(1)));
    const std::string before = FileBytes();

    QBLockFile second; // found no file when it asked for its password
    wxString samePassword(password);
    EXPECT_FALSE(second.CreateFile(samePassword, QBLockFile::Create::NewOnly));
    EXPECT_EQ(FileBytes(), before);
    EXPECT_TRUE(log.Errors().empty());
    Unlock(second); // under the same password it is simply used
    EXPECT_TRUE(Store(second, "Two", Sample(2)));
    EXPECT_THAT(NamesInFile(), testing::UnorderedElementsAre("One", "Two"));

    // NEW PASSWORD replaces the file on purpose, after its warning.
    wxString newPassword("Another one 8");
    EXPECT_TRUE(second.CreateFile(newPassword, QBLockFile::Create::Replace));
    Unlock(second, newPassword);
    EXPECT_TRUE(second.GetNames().empty());
    // Where there is no file, NewOnly makes one.
    ASSERT_TRUE(wxRemoveFile(FilePath()));
    wxString fresh(password);
    EXPECT_TRUE(second.CreateFile(fresh, QBLockFile::Create::NewOnly));
    Unlock(second);
}

// A program that stopped while it held the file's lock (a debugger, a
// suspended job) must not stop every other one for good.
TEST_F(CredentialFileChanges, ALockHeldForGoodFailsTheChangeInsteadOfHanging)
{
    QBLockFile loaded;
    Open(loaded);
    ASSERT_TRUE(Store(loaded, "One", Sample(1)));
    const std::string before = FileBytes();
    FileLock stopped;
    ASSERT_EQ(stopped.Acquire(loaded.GetLockPath()), FileLock::Locked);
    log.Clear();
    EXPECT_FALSE(Store(loaded, "Two", Sample(2)));
    EXPECT_EQ(log.Errors(), std::vector<wxString>{"Error - Failed to lock file:\n" + loaded.GetLockPath() +
                                                  "\nAnother program has held it for more than 10 seconds."});
    EXPECT_EQ(FileBytes(), before);
    stopped.Release();
    EXPECT_TRUE(Store(loaded, "Two", Sample(2)));
}

TEST_F(CredentialFileChanges, AnAcceptedNewNameRenamesTheCompanysRecord)
{
    QBLockFile lock;
    Open(lock);
    ASSERT_TRUE(Store(lock, "Old Name", Sample(1)));
    ASSERT_TRUE(Store(lock, "Other", Sample(2)));
    ASSERT_TRUE(Store(lock, "New Name", Sample(1)));
    EXPECT_EQ(Names(lock), (std::vector<wxString>{"Other", "New Name"}));
    EXPECT_EQ(NamesInFile(), (std::vector<wxString>{"Other", "New Name"}));
    EXPECT_EQ(LoadRecord(lock, "New Name").companyId, Sample(1).companyId);

    // A file in which earlier releases left one company under two names is
    // mended by the next store of that company.
    const std::vector<std::string> lines = SplitLines(FileBytes());
    ASSERT_EQ(lines.size(), 3u);
    std::string duplicated = lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n";
    duplicated += "\"Older Name\"" + lines[2].substr(lines[2].find("\",") + 1) + "\n";
    WriteFile(duplicated);
    QBLockFile again;
    Unlock(again);
    ASSERT_EQ(Names(again), (std::vector<wxString>{"Other", "New Name", "Older Name"}));
    ASSERT_TRUE(Store(again, "New Name", Sample(1)));
    EXPECT_EQ(NamesInFile(), (std::vector<wxString>{"Other", "New Name"}));
}

TEST_F(CredentialFileChanges, AFileThatCannotBeReadIsReportedAndNeverReplaced)
{
    // Only a file that does not exist is missing, and that says nothing.
    QBLockFile fresh;
    EXPECT_FALSE(fresh.Load(consumerKey));
    EXPECT_FALSE(fresh.ReadFailed());
    EXPECT_TRUE(log.Entries().empty()) << log.Dump();

    // A folder where the file should be: the one unreadable file that even
    // the superuser cannot read.
    ASSERT_TRUE(EnsureFolder(Folder()));
    ASSERT_TRUE(wxFileName::Mkdir(FilePath()));
    const wxString expected = "Error - Failed to read file:\n" + FilePath() + "\n" + wxSysErrorMsgStr(EISDIR);
    QBLockFile lock;
    EXPECT_FALSE(lock.Load(consumerKey));
    EXPECT_TRUE(lock.ReadFailed());
    EXPECT_FALSE(lock.IsLoaded());
    EXPECT_EQ(log.Errors(), std::vector<wxString>{expected});

    log.Clear();
    wxString newPassword = "Brand new 9";
    EXPECT_FALSE(lock.CreateFile(newPassword));
    EXPECT_EQ(log.Errors(), std::vector<wxString>{expected});
    EXPECT_TRUE(wxFileName::DirExists(FilePath()));

    // Turned unreadable after it was loaded: a store refuses and says why.
    ASSERT_TRUE(wxFileName::Rmdir(FilePath()));
    QBLockFile loaded;
    Open(loaded);
    ASSERT_TRUE(Store(loaded, "One", Sample(1)));
    const std::string before = FileBytes();
    ASSERT_EQ(rename(FilePath().fn_str(), (FilePath() + ".kept").fn_str()), 0);
    ASSERT_TRUE(wxFileName::Mkdir(FilePath()));
    log.Clear();
    EXPECT_FALSE(Store(loaded, "Two", Sample(2)));
    EXPECT_EQ(log.Errors(), std::vector<wxString>{expected});
    EXPECT_TRUE(wxFileName::DirExists(FilePath()));
    EXPECT_EQ(ReadFileBytes(FilePath() + ".kept"), before);

    if (geteuid() != 0) {
        // Another user's file, or one without read permission.
        ASSERT_TRUE(wxFileName::Rmdir(FilePath()));
        ASSERT_EQ(rename((FilePath() + ".kept").fn_str(), FilePath().fn_str()), 0);
        ASSERT_EQ(chmod(FilePath().fn_str(), 0), 0);
        log.Clear();
        QBLockFile denied;
        EXPECT_FALSE(denied.Load(consumerKey));
        EXPECT_TRUE(denied.ReadFailed());
        EXPECT_EQ(log.Errors(), std::vector<wxString>{"Error - Failed to read file:\n" + FilePath() + "\n" +
                                                      wxSysErrorMsgStr(EACCES)});
        EXPECT_FALSE(denied.CreateFile(newPassword));
        chmod(FilePath().fn_str(), 0600);
        EXPECT_EQ(FileBytes(), before);
    }
}

TEST_F(CredentialFileChanges, TheDataFolderAndItsFilesAreTheOwnersAlone)
{
    const mode_t saved = umask(022);
    QBLockFile lock;
    Open(lock);
    ASSERT_TRUE(Store(lock, "One", Sample(1)));
    umask(saved);
    EXPECT_EQ(ModeOf(Folder()), 0700u);
    EXPECT_EQ(ModeOf(FilePath()), 0600u);
    EXPECT_EQ(ModeOf(lock.GetLockPath()), 0600u);
}

// A credential file that is a symbolic link (to a synced folder, say) stays
// one: every change goes to the link's target, replaced in its own folder.
// A link that leads nowhere is refused, and stays.
TEST_F(CredentialFileChanges, ASymlinkedFileIsWrittenThroughToItsTarget)
{
    QBLockFile lock;
    Open(lock);
    ASSERT_TRUE(Store(lock, "One", Sample(1)));
    const wxString elsewhere = temp.Path() + "/synced";
    ASSERT_TRUE(EnsureFolder(elsewhere));
    const wxString target = elsewhere + "/real.dat";
    ASSERT_TRUE(WriteFileBytes(target, FileBytes()));
    ASSERT_EQ(::unlink(FilePath().fn_str()), 0);
    ASSERT_EQ(::symlink(target.fn_str(), FilePath().fn_str()), 0);

    ASSERT_TRUE(Store(lock, "Two", Sample(2)));
    struct stat info;
    ASSERT_EQ(::lstat(FilePath().fn_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(NamesInFile(), (std::vector<wxString>{"One", "Two"}));
    EXPECT_EQ(ReadFileBytes(target), FileBytes());
    EXPECT_EQ(ModeOf(target), 0600u);

    ASSERT_EQ(::unlink(target.fn_str()), 0);
    log.Clear();
    EXPECT_FALSE(Store(lock, "Three", Sample(3)));
    EXPECT_FALSE(log.Errors().empty());
    ASSERT_EQ(::lstat(FilePath().fn_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}
