// Shared set-up of the credential file tests: a private data folder per test
// (the standard paths read XDG_DATA_HOME on every call), a captured log, and
// small helpers to build and inspect "setup.dat".
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/datetime.h>
#include <wx/string.h>
#include <wx/utils.h>

#include "Common/AppPaths.h"
#include "QBCommon/QBLockFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace lockfiletest {

inline const wxString password = "Correct horse 7";
inline const wxString consumerKey = "qyprdTestConsumerKey0123";

struct Stored {
    wxString companyId;
    std::string token;
    std::string tokenSecret;
    wxDateTime date;
};

// Outputs of LoadAuthentication, preset to values that show whether they
// were touched.
struct Loaded {
    wxString companyId = "untouched";
    std::string token = "untouched";
    std::string tokenSecret = "untouched";
    wxDateTime date = wxDateTime(1, wxDateTime::Jan, 2000);
    bool ok = false;

    bool Untouched() const
    {
        return companyId == "untouched" && token == "untouched" && tokenSecret == "untouched" &&
               date == wxDateTime(1, wxDateTime::Jan, 2000);
    }
};

inline Loaded LoadRecord(QBLockFile& lock, const wxString& name)
{
    Loaded out;
    out.ok = lock.LoadAuthentication(name, out.companyId, out.token, out.tokenSecret, out.date);
    return out;
}

inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        lines.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

class LockFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        hadDataHome = wxGetEnv("XDG_DATA_HOME", &savedDataHome);
        wxSetEnv("XDG_DATA_HOME", temp.Path());
    }
    void TearDown() override
    {
        if (hadDataHome)
            wxSetEnv("XDG_DATA_HOME", savedDataHome);
        else
            wxUnsetEnv("XDG_DATA_HOME");
    }

    wxString Folder() const { return temp.Path() + "/Quillvault"; }
    wxString FilePath() const { return Folder() + "/setup.dat"; }
    std::string FileBytes() const { return ReadFileBytes(FilePath()); }
    void WriteFile(const std::string& bytes) const
    {
        ASSERT_TRUE(EnsureFolder(Folder()));
        ASSERT_TRUE(WriteFileBytes(FilePath(), bytes));
    }

    // A new file under `pw`, loaded with `key` and unlocked.
    void Open(QBLockFile& lock, const wxString& pw = password, const wxString& key = consumerKey) const
    {
        wxString newPassword(pw);
        lock.CreateFile(newPassword);
        Unlock(lock, pw, key);
    }
    void Unlock(QBLockFile& lock, const wxString& pw = password, const wxString& key = consumerKey) const
    {
        ASSERT_TRUE(lock.Load(key));
        wxString candidate(pw);
        ASSERT_TRUE(lock.CheckPassword(candidate));
    }
    static bool Store(QBLockFile& lock, const wxString& name, const Stored& s)
    {
        wxString n(name);
        return lock.SaveAuthentication(n, s.companyId, s.token, s.tokenSecret, s.date);
    }
    static Stored Sample(int n, wxDateTime date = wxDateTime::Today())
    {
        return {wxString::Format("%d", 123145000 + n), "qyprdTOKEN" + std::to_string(n),
                "SECRETsecret" + std::to_string(n), date};
    }

    TempDir temp;
    LogCapture log;

private:
    wxString savedDataHome;
    bool hadDataHome = false;
};

} // namespace lockfiletest
