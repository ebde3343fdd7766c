// One backup at a time per profile, across processes.
#include <csignal>
#include <regex>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/utils.h>

#include "Common/ProfileLock.h"
#include "support/TempDir.h"

TEST(ProfileLock, ASecondHolderIsRefusedAndToldWhoHoldsTheProfile)
{
    TempDir dir;
    // This umask leaves the read bits of group and others alone, so the 0600 expected below has to
    // come from the lock itself.
    const mode_t saved = umask(022);
    ProfileLock first(dir.Path());
    wxString message;
    ASSERT_TRUE(first.Acquire("quillvault-cli backup", message)) << message;
    umask(saved);
    struct stat info;
    ASSERT_EQ(stat(first.GetPath().fn_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    ProfileLock second(dir.Path());
    // Both objects live in one process and the second is still refused. A lock owned by the
    // process as a whole, such as an fcntl record lock, would not conflict here.
    EXPECT_FALSE(second.Acquire("Quillvault", message));
    const std::regex expected("This profile is in use: quillvault-cli backup \\(process " +
                              std::to_string(wxGetProcessId()) +
                              ", started \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\) is backing it up\\.\n"
                              "Only one backup of a profile can run at a time; try again when it has finished\\.");
    EXPECT_TRUE(std::regex_match(std::string(message.utf8_str()), expected)) << message;

    first.Release();
    EXPECT_TRUE(second.Acquire("Quillvault", message)) << message;
}

TEST(ProfileLock, TheSystemLetsGoWhenTheHolderIsKilled)
{
    TempDir dir;
    // The child reports through this pipe once it has tried the lock; without it the parent could
    // get there first.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        ProfileLock held(dir.Path());
        wxString message;
        const char answer = held.Acquire("Quillvault", message) ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1)
            _exit(1);
        // Keeps the lock held until the signal arrives. SIGKILL can't be caught, so neither
        // Release nor a destructor runs in the child.
        pause();
        _exit(0);
    }
    // With the parent's write end closed, the read below returns 0 instead of blocking if the
    // child dies without answering.
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'y');

    ProfileLock mine(dir.Path());
    wxString message;
    EXPECT_FALSE(mine.Acquire("quillvault-cli backup", message));
    EXPECT_NE(message.Find(wxString::Format("Quillvault (process %d,", static_cast<int>(child))), wxNOT_FOUND)
        << message;

    kill(child, SIGKILL);
    // The signal takes effect asynchronously; waiting makes sure the child has ended before the
    // lock is tried again.
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(mine.Acquire("quillvault-cli backup", message)) << message;
}
