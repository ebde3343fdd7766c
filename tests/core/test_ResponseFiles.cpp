// Each client object has a response file of its own, private to the user, and
// "response.txt" is only ever a whole response.
#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "QBCommon/QBOnline.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

class ResponseFiles : public testing::Test {
protected:
    void SetUp() override
    {
        hadDataHome = wxGetEnv("XDG_DATA_HOME", &savedDataHome);
        wxSetEnv("XDG_DATA_HOME", temp.Path());
        savedMask = umask(022);
    }
    void TearDown() override
    {
        umask(savedMask);
        if (hadDataHome)
            wxSetEnv("XDG_DATA_HOME", savedDataHome);
        else
            wxUnsetEnv("XDG_DATA_HOME");
    }

    wxString Folder() const { return temp.Path() + "/Quillvault"; }
    std::vector<wxString> Entries() const
    {
        std::vector<wxString> names;
        wxDir dir(Folder());
        wxString name;
        for (bool more = dir.GetFirst(&name); more; more = dir.GetNext(&name))
            names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    }
    static mode_t ModeOf(const wxString& path)
    {
        struct stat info;
        return stat(path.fn_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }

    TempDir temp;
    LogCapture log;

private:
    wxString savedDataHome;
    bool hadDataHome = false;
    mode_t savedMask = 0;
};

} // namespace

TEST_F(ResponseFiles, EachClientWritesItsOwnFileAndPublishesItWhenDone)
{
    auto first = std::make_unique<QBOnline>();
    auto second = std::make_unique<QBOnline>();
    const wxString firstPath = first->GetResponseFilePath();
    const wxString secondPath = second->GetResponseFilePath();
    EXPECT_NE(firstPath, secondPath);
    for (const wxString& path : {firstPath, secondPath}) {
        EXPECT_TRUE(path.StartsWith(Folder() + "/response-")) << path;
        EXPECT_EQ(ModeOf(path), 0600u) << path;
    }
    EXPECT_EQ(ModeOf(Folder()), 0700u);
    ASSERT_TRUE(WriteFileBytes(firstPath, "first page"));
    ASSERT_TRUE(WriteFileBytes(secondPath, "second page"));

    const wxString published = Folder() + "/response.txt";
    second.reset();
    EXPECT_EQ(ReadFileBytes(published), "second page");
    EXPECT_EQ(ModeOf(published), 0600u);
    EXPECT_EQ(ReadFileBytes(firstPath), "first page") << "the other client's file is untouched";
    first.reset();
    EXPECT_EQ(ReadFileBytes(published), "first page");
    EXPECT_EQ(Entries(), std::vector<wxString>{"response.txt"});
    EXPECT_TRUE(log.Errors().empty()) << log.Dump();
}

TEST_F(ResponseFiles, FilesOfEndedProcessesAreRemovedAndLiveOnesKept)
{
    QBOnline live;
    const wxString abandoned = Folder() + "/response-99999-1-0.tmp";
    ASSERT_TRUE(WriteFileBytes(abandoned, "left by a killed run"));
    // A FIFO of that name is looked at without waiting for a writer.
    const wxString fifo = Folder() + "/response-99999-3-0.tmp";
    ASSERT_EQ(mkfifo(fifo.fn_str(), 0600), 0);
    // A file held by another open file (as by another process) is in use,
    // whatever its name says.
    const wxString held = Folder() + "/response-99999-2-0.tmp";
    ASSERT_TRUE(WriteFileBytes(held, "in use"));
    const int holder = open(held.fn_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    {
        QBOnline next;
    }
    close(holder);
    EXPECT_FALSE(wxFileExists(abandoned));
    EXPECT_FALSE(wxFileName::Exists(fifo, wxFILE_EXISTS_ANY));
    EXPECT_TRUE(wxFileExists(held));
    EXPECT_TRUE(wxFileExists(live.GetResponseFilePath()));
}
