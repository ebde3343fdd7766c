// Output files get their final name only when they are complete.
#include <algorithm>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/dir.h>

#include "backup/CopyResponseOutput.h"
#include "backup/OutputFile.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

std::vector<wxString> Entries(const wxString& folder)
{
    std::vector<wxString> names;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more; more = dir.GetNext(&name))
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(OutputFile, ACutOffWriteLeavesNothingUnderTheFinalName)
{
    TempDir dir;
    LogCapture log;
    const std::string page(100000, 'x');
    const wxString source = dir.File("response.txt");
    ASSERT_TRUE(WriteFileBytes(source, page));
    const wxString older = dir.File("Acme-Invoice-1.json");
    ASSERT_TRUE(WriteFileBytes(older, "older"));

    struct Case {
        const char* what;
        wxString path;
        bool (*write)(const wxString& path, const wxString& source, const std::string& page);
    };
    const Case cases[] = {
        {"json", dir.File("Acme-Invoice-2.json"),
         [](const wxString& path, const wxString&, const std::string& page) { return WriteOutputFile(path, page); }},
        {"xml", dir.File("Acme-Invoice-2.xml"),
         [](const wxString& path, const wxString&, const std::string& page) { return WriteOutputFile(path, page); }},
        {"copy", dir.File("Acme-Invoice-3.xml"),
         [](const wxString& path, const wxString& source, const std::string&) { return CopyOutputFile(source, path); }},
        {"over an older file", older,
         [](const wxString& path, const wxString&, const std::string& page) { return WriteOutputFile(path, page); }},
    };
    for (const Case& c : cases) {
        bool written;
        {
            FileSizeLimit limit(4096);
            written = c.write(c.path, source, page);
        }
        EXPECT_FALSE(written) << c.what;
        EXPECT_EQ(Entries(dir.Path()).size(), 2u) << c.what << ": only the source and the older file";
    }
    EXPECT_EQ(ReadFileBytes(older), "older");

    for (const Case& c : cases) {
        EXPECT_TRUE(c.write(c.path, source, page)) << c.what;
        EXPECT_EQ(ReadFileBytes(c.path), page) << c.what;
    }
    EXPECT_EQ(Entries(dir.Path()).size(), 5u);
}

TEST(OutputFile, ModeFollowsTheUmaskAndAPendingFileCanBeRemovedFromASignalHandler)
{
    TempDir dir;
    const mode_t saved = umask(022);
    ASSERT_TRUE(WriteOutputFile(dir.File("a.csv"), "1,2\n"));
    umask(saved);
    struct stat info;
    ASSERT_EQ(stat(dir.File("a.csv").fn_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    {
        // Files written at the same time (one per company) all go; one
        // already put in place stays.
        OutputFile b(dir.File("b.csv")), c(dir.File("c.csv")), d(dir.File("d.csv"));
        ASSERT_TRUE(b.Create() && c.Create() && d.Create());
        ASSERT_TRUE(d.Commit());
        EXPECT_TRUE(wxFileExists(b.GetTempPath()) && wxFileExists(c.GetTempPath()));
        RemovePendingOutputFiles();
        EXPECT_FALSE(wxFileExists(b.GetTempPath()));
        EXPECT_FALSE(wxFileExists(c.GetTempPath()));
        EXPECT_FALSE(b.Commit());
    }
    EXPECT_EQ(Entries(dir.Path()), (std::vector<wxString>{"a.csv", "d.csv"}));
}
