#include "QBCommon/PrivateResponseFile.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "Common/FileReplace.h"

#ifdef __WINDOWS__
#include <wx/msw/wrapwin.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char kPublishedName[] = "response.txt";
const char kPrivatePrefix[] = "response-";
const char kPrivateSuffix[] = ".tmp";
const int kNameTries = 100;

wxString PrivateName(int attempt)
{
    static int counter = 0;
    ++counter;
    return wxString::Format("%s%lu-%d-%d%s", kPrivatePrefix, wxGetProcessId(), counter, attempt, kPrivateSuffix);
}

} // namespace

#ifdef __WINDOWS__

PrivateResponseFile::PrivateResponseFile(const wxString& folder)
    : publishedPath(folder + wxFILE_SEP_PATH + kPublishedName)
{
    RemoveAbandoned(folder);
    for (int attempt = 0; attempt < kNameTries && !handle; ++attempt) {
        const wxString candidate = folder + wxFILE_SEP_PATH + PrivateName(attempt);
        // Held open without delete sharing: that is what tells other
        // processes the file is in use.
        HANDLE h = ::CreateFileW(candidate.wc_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle = h;
            path = candidate;
        } else if (::GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
}

PrivateResponseFile::~PrivateResponseFile()
{
    if (!handle)
        return;
    ::CloseHandle(static_cast<HANDLE>(handle));
    wxLogNull quiet;
    if (!RenameOver(path, publishedPath))
        wxRemoveFile(path);
}

void PrivateResponseFile::RemoveAbandoned(const wxString& folder)
{
    wxLogNull quiet;
    wxArrayString found;
    wxDir::GetAllFiles(folder, &found, wxString(kPrivatePrefix) + "*" + kPrivateSuffix, wxDIR_FILES);
    for (const wxString& file : found)
        ::DeleteFileW(file.wc_str()); // fails while its owner holds it open
}

#else

PrivateResponseFile::PrivateResponseFile(const wxString& folder)
    : publishedPath(folder + wxFILE_SEP_PATH + kPublishedName)
{
    RemoveAbandoned(folder);
    for (int attempt = 0; attempt < kNameTries && fd < 0; ++attempt) {
        const wxString candidate = folder + wxFILE_SEP_PATH + PrivateName(attempt);
        const int opened = ::open(candidate.fn_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (opened < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        // The lock says "in use" to RemoveAbandoned in other processes. One
        // of them may have removed the file between its creation and the
        // lock: then the name is taken again.
        struct stat held, named;
        if (::flock(opened, LOCK_EX) == 0 && ::fstat(opened, &held) == 0 && ::stat(candidate.fn_str(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            fd = opened;
            path = candidate;
        } else {
            ::close(opened);
        }
    }
}

PrivateResponseFile::~PrivateResponseFile()
{
    if (fd < 0)
        return;
    // Renamed while still locked, so no other process removes it half way.
    wxLogNull quiet;
    if (!RenameOver(path, publishedPath))
        wxRemoveFile(path);
    ::close(fd);
}

void PrivateResponseFile::RemoveAbandoned(const wxString& folder)
{
    wxLogNull quiet;
    wxArrayString found;
    wxDir::GetAllFiles(folder, &found, wxString(kPrivatePrefix) + "*" + kPrivateSuffix, wxDIR_FILES);
    for (const wxString& file : found) {
        // Without waiting: a FIFO of that name would hold the open for ever.
        const int opened = ::open(file.fn_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (opened < 0)
            continue;
        // A file whose owner lives is locked; only the same file that was
        // locked here is removed.
        struct stat held, named;
        if (::flock(opened, LOCK_EX | LOCK_NB) == 0 && ::fstat(opened, &held) == 0 &&
            ::lstat(file.fn_str(), &named) == 0 && held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            ::unlink(file.fn_str());
        ::close(opened);
    }
}

#endif
