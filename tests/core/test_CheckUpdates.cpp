// The update check against the sandbox's version list.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/utils.h>

#include "BuildSettings.h"
#include "Common/CheckUpdatesCurl.h"
#include "QBCommon/OAuth.h"
#include "support/LogCapture.h"
#include "support/LoopbackServers.h"
#include "support/Sandbox.h"

static void PrintTo(const wxString& text, std::ostream* os)
{
    *os << '"' << text.utf8_string() << '"';
}

namespace {

// Points the program's addresses at `base` for the life of the object.
class ServiceOverride {
public:
    explicit ServiceOverride(const std::string& base) { wxSetEnv(QV_SERVICE_URL_VARIABLE, base); }
    ~ServiceOverride() { wxUnsetEnv(QV_SERVICE_URL_VARIABLE); }
};

using Verdict = CheckUpdates::Verdict;

} // namespace

TEST(CheckUpdates, ListsAreReadAndComparedAsTheUserIsTold)
{
    Sandbox sandbox({"--profile", "tiny"});
    ASSERT_TRUE(sandbox.Started());
    ServiceOverride override(sandbox.BaseURL());

    struct Case {
        const char* list;
        const char* own;
        bool found;
        const char* version;
        Verdict verdict;
    };
    const Case cases[] = {
        {"Ledgerline Payroll,3.2\r\nQuillvault,1.1\r\n", "1.1", true, "1.1", Verdict::UpToDate},
        {"Quillvault, 1.2\n", "1.1", true, "1.2", Verdict::NewerAvailable},
        {"Quillvault,\t1.3 ,\r\nOther,9\n", "1.1", true, "1.3", Verdict::NewerAvailable},
        {"Quillvault,1.10\n", "1.9", true, "1.10", Verdict::UpToDate},
        {"Quillvault,1.10\n", "1.1", true, "1.10", Verdict::UpToDate},
        {"Quillvault,2\n", "1.1", true, "2", Verdict::NewerAvailable},
        {"Quillvault,1.0\n", "1.1", true, "1.0", Verdict::UpToDate},
        {"QuillvaultPro,3.0\nQuillvault,1.1\n", "1.1", true, "3.0", Verdict::NewerAvailable},
        {"Quillvault\nOther,2.5\nLast,1\n", "1.1", true, "2.5", Verdict::NewerAvailable},
        {"Quillvault,1.1.1\n", "1.1", true, "1.1.1", Verdict::NoUpdates},
        {"Quillvault,0x2\n", "1.1", true, "0x2", Verdict::NoUpdates},
        {"Quillvault,beta\n", "beta", true, "beta", Verdict::UpToDate},
        {"Quillvault,1.2\n", "1,1", true, "1.2", Verdict::NoUpdates},
        {"Quillvault,1.2", "1.1", true, "1.2", Verdict::NewerAvailable},
        {"Other,1.0\nQuillvault", "1.1", false, "", Verdict::NoUpdates},
        {"Quillvault, \t,\r\n", "1.1", false, "", Verdict::NoUpdates},
        {"quillvault,9.9\n", "1.1", false, "", Verdict::NoUpdates},
        {"", "1.1", false, "", Verdict::NoUpdates},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("list: ") + c.list + " own: " + c.own);
        ASSERT_NE(sandbox.Control("/_control/versions?text=" + OAuth::URLEncode(c.list)), "");
        wxString version = "untouched";
        LogCapture log;
        ASSERT_EQ(CheckUpdates::GetVersion("Quillvault", version), c.found);
        EXPECT_TRUE(log.Errors().empty());
        if (!c.found)
            continue;
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(CheckUpdates::Compare(c.own, version), c.verdict);
    }
}

TEST(CheckUpdates, NetworkFailureIsReportedWithTheURL)
{
    const std::string base = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort());
    ServiceOverride override(base);
    wxString version;
    LogCapture log;
    EXPECT_FALSE(CheckUpdates::GetVersion("Quillvault", version));
    const auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 2u) << log.Dump();
    EXPECT_FALSE(errors[0].empty());
    EXPECT_EQ(errors[1], "Network Error!\n\nURL:\n" + base + "/soft/versions.txt");
}
