#include "FuzzSupport.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/init.h>
#include <wx/log.h>

#include "Common/AppPaths.h"

namespace {

class FuzzTraits : public wxConsoleAppTraits {
public:
    wxStandardPaths& GetStandardPaths() override
    {
        static AppStandardPaths paths;
        return paths;
    }
};

class FuzzApp : public wxAppConsole {
public:
    wxAppTraits* CreateTraits() override { return new FuzzTraits; }
};

// Formats every entry, as the program's own targets do, and shows none.
class QuietLog : public wxLog {
protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString&) override {}
};

void AbortOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    std::fprintf(stderr, "wx assertion failed: %s %s in %s at %s:%d\n", static_cast<const char*>(cond.utf8_str()),
                 static_cast<const char*>(msg.utf8_str()), static_cast<const char*>(func.utf8_str()),
                 static_cast<const char*>(file.utf8_str()), line);
    std::abort();
}

wxString folder;

void RemoveFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(std::string(folder.utf8_str()), ignored);
}

} // namespace

void FuzzSetUp(int*, char***)
{
    std::setlocale(LC_ALL, "C.UTF-8");

    char pattern[] = "/tmp/quillvault-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        FuzzFail("cannot create the temporary profile");
    folder = wxString::FromUTF8(pattern);
    std::atexit(RemoveFolder);
    const std::string profile = pattern;
    setenv("HOME", profile.c_str(), 1);
    setenv("XDG_DATA_HOME", (profile + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (profile + "/config").c_str(), 1);
    unsetenv("QUILLVAULT_SERVICE_URL");

    // The fuzzer's own options are none of the toolkit's business.
    static char name[] = "quillvault-fuzz";
    static char* arguments[] = {name, nullptr};
    int count = 1;
    wxApp::SetInstance(new FuzzApp);
    if (!wxEntryStart(count, arguments))
        FuzzFail("the toolkit does not start");
    wxTheApp->SetAppName("Quillvault");
    wxTheApp->SetVendorName("Tessaly Software");
    wxSetAssertHandler(AbortOnAssert);
    delete wxLog::SetActiveTarget(new QuietLog);
    wxLog::SetLogLevel(wxLOG_Info);
}

const wxString& FuzzFolder()
{
    return folder;
}

wxString FuzzPath(const char* name)
{
    return folder + "/" + name;
}

void FuzzWriteFile(const wxString& path, const std::string& bytes)
{
    std::ofstream out(std::string(path.utf8_str()), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        FuzzFail("cannot write a file of the temporary profile");
}

std::string FuzzReadFile(const wxString& path)
{
    std::ifstream in(std::string(path.utf8_str()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void FuzzFail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
