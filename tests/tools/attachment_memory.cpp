// Prints the peak memory of a process that saves one large attachment file
// from the sandbox's storage host, beside the peak before the download, so
// that a file held in memory shows up as a jump of its size.
//
//   attachment_memory [BYTES]     (default 104857600, 100 MB)
#include <sys/resource.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>

#include "Common/AppPaths.h"
#include "QBCommon/QBOnline.h"
#include "backup/WorkerThread.h"
#include "support/Sandbox.h"
#include "support/SandboxClient.h"
#include "support/TempDir.h"

namespace {

class ToolTraits : public wxConsoleAppTraits {
public:
    wxStandardPaths& GetStandardPaths() override
    {
        static AppStandardPaths paths;
        return paths;
    }
};

class ToolApp : public wxAppConsole {
public:
    wxAppTraits* CreateTraits() override { return new ToolTraits; }
};

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // KiB on Linux
}

int Measure(const std::string& bytes)
{
    // The tiny company with seven Attachables: the seventh is the large file.
    Sandbox sandbox({"--profile", "tiny", "--size", "Attachable=7", "--large-attachment", bytes});
    if (!sandbox.Started()) {
        std::fprintf(stderr, "The sandbox did not start.\n");
        return 1;
    }
    SandboxClient connection(sandbox);
    if (!connection.connected) {
        std::fprintf(stderr, "No connection to the sandbox.\n");
        return 1;
    }
    TempDir output;
    // A run of the company information and the attachments alone.
    WorkerThread run(nullptr);
    run.client = &connection.client;
    run.outputFolder = output.Path();
    run.saveJSON = true;
    run.saveAttachments = true;
    run.onlyEntities = {"Term"};

    const long before = PeakKiB();
    const wxString result = run.RunHere();
    const long after = PeakKiB();

    long long largest = 0;
    wxArrayString files;
    wxDir::GetAllFiles(output.Path(), &files, "", wxDIR_FILES);
    for (const wxString& path : files) {
        const wxULongLong size = wxFileName::GetSize(path);
        if (size != wxInvalidSize && static_cast<long long>(size.GetValue()) > largest)
            largest = static_cast<long long>(size.GetValue());
    }
    std::printf("%s\n", static_cast<const char*>(result.utf8_str()));
    std::printf("largest file           %.1f MB\n", largest / 1048576.0);
    std::printf("peak RSS before        %.1f MB\n", before / 1024.0);
    std::printf("peak RSS after         %.1f MB\n", after / 1024.0);
    std::printf("growth during the run  %.1f MB\n", (after - before) / 1024.0);
    return run.GetRunStatus() == RunStatus::Complete ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    const std::string bytes = argc > 1 ? argv[1] : "104857600";

    TempDir profile;
    setenv("HOME", profile.Path().utf8_str(), 1);
    setenv("XDG_DATA_HOME", (profile.Path() + "/data").utf8_str(), 1);
    setenv("XDG_CONFIG_HOME", (profile.Path() + "/config").utf8_str(), 1);
    unsetenv("QUILLVAULT_SERVICE_URL");

    wxApp::SetInstance(new ToolApp);
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv))
        return 1;
    wxTheApp->SetAppName("Quillvault");
    wxTheApp->SetVendorName("Tessaly Software");
    wxLog::SetLogLevel(wxLOG_Info);
    const int result = Measure(bytes);
    wxEntryCleanup();
    return result;
}
