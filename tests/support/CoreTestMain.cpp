// Entry point of the console tests: a console application object whose
// standard paths point into a throwaway profile, the UTF-8 locale, and toolkit
// assertions that fail the running test.
#include <clocale>
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "Common/AppPaths.h"
#include "support/TempDir.h"

namespace {

class TestTraits : public wxConsoleAppTraits {
public:
    wxStandardPaths& GetStandardPaths() override
    {
        static AppStandardPaths paths;
        return paths;
    }
};

class TestApp : public wxAppConsole {
public:
    wxAppTraits* CreateTraits() override { return new TestTraits; }
};

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE() << "wx assertion " << cond << " " << msg << " in " << func << " at " << file << ":" << line;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    testing::InitGoogleTest(&argc, argv);

    // Every test runs in a throwaway profile, never the user's real one.
    TempDir profile;
    wxSetEnv("HOME", profile.Path());
    wxSetEnv("XDG_DATA_HOME", profile.Path() + "/data");
    wxSetEnv("XDG_CONFIG_HOME", profile.Path() + "/config");
    wxUnsetEnv("QUILLVAULT_SERVICE_URL");
    wxUnsetEnv("QUILLVAULT_THROTTLE_WAIT"); // the runs' own wait is the service's

    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv))
        return 1;
    wxTheApp->SetAppName("Quillvault");
    wxTheApp->SetVendorName("Tessaly Software");
    wxSetAssertHandler(FailOnAssert);
    // As in the programs: debug entries are for diagnosis, not for the test output.
    wxLog::SetLogLevel(wxLOG_Info);

    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
