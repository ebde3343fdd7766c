#include "backup/RunReservation.h"

#include <string>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "Common/FileBytes.h"
#include "backup/Manifest.h"
#include "backup/OutputFile.h"

#ifdef __WINDOWS__
#include <wx/msw/wrapwin.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// A run that finds this many later seconds taken is writing beside others
// in a loop; it keeps the last one tried.
const int kSecondsTried = 3600;

// The marker's name for a stamp given without its hyphen.
wxString MarkerName(const wxString& namePart, const wxString& stamp)
{
    return "." + namePart + "-Run-" + stamp + ".reserved";
}

enum class Made { Yes, Exists, Impossible };

// The marker holds its process's ID, for the removal of markers of killed
// runs; one without it is never taken for stale.
Made CreateExclusively(const wxString& path)
{
#ifdef __WINDOWS__
    HANDLE h = ::CreateFileW(path.wc_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_EXISTS ? Made::Exists : Made::Impossible;
    const std::string pid = std::to_string(::GetCurrentProcessId());
    DWORD written = 0;
    ::WriteFile(h, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr);
    ::CloseHandle(h);
    return Made::Yes;
#else
    const int fd = ::open(path.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? Made::Exists : Made::Impossible;
    const std::string pid = std::to_string(::getpid());
    const bool written = ::write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
    (void)written;
    ::close(fd);
    return Made::Yes;
#endif
}

// Whether a run of that stamp has written in `folder`: its manifest, its
// attachment folder, or, for a run killed before either, the company
// information, which every run writes first.
bool StampUsed(const wxString& folder, const wxString& namePart, const wxString& bare)
{
    if (wxFileExists(wxFileName(folder, ManifestFileName(namePart, bare)).GetFullPath()) ||
        wxDirExists(wxFileName(folder, AttachmentFolderName(namePart, bare)).GetFullPath()))
        return true;
    for (const char* extension : {"xml", "json", "csv"}) {
        if (wxFileExists(wxFileName(folder, namePart + "-CompanyInfo-" + bare, extension).GetFullPath()))
            return true;
    }
    return false;
}

} // namespace

void RunReservation::RemoveMarkersOfEndedRuns(const wxString& folder)
{
    RemoveFilesOfEndedProcesses(folder, ".*-Run-*.reserved", [](const wxString& path, unsigned long& pid) {
        std::string text;
        return ReadFileBytes(path, text) && !text.empty() && text.size() < 24 && wxString(text).ToULong(&pid);
    });
}

RunReservation::~RunReservation()
{
    if (!markerPath.empty()) {
        wxLogNull quiet;
        wxRemoveFile(markerPath);
    }
}

void RunReservation::Reserve(const wxString& folder, const wxString& namePart, const wxDateTime& start)
{
    wxDateTime when = start;
    for (int tried = 0; tried < kSecondsTried; ++tried, when += wxTimeSpan::Second()) {
        const wxString bare = when.Format("%Y-%m-%d-%H%M%S");
        stamp = "-" + bare;
        const wxString marker = wxFileName(folder, MarkerName(namePart, bare)).GetFullPath();
        const Made made = CreateExclusively(marker);
        if (made == Made::Impossible)
            return;
        if (made == Made::Exists)
            continue;
        // A marker of ours now; the run it names may still have written
        // before markers were made, or have ended and taken its marker away
        // (a killed run's too: the next run removes it).
        if (StampUsed(folder, namePart, bare)) {
            wxLogNull quiet;
            wxRemoveFile(marker);
            continue;
        }
        markerPath = marker;
        return;
    }
}
