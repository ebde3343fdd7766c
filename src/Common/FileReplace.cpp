#include "Common/FileReplace.h"

#include <wx/crt.h>

#ifdef __WINDOWS__
#include <wx/msw/wrapwin.h>
#else
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool RenameOver(const wxString& from, const wxString& to)
{
#ifdef __WINDOWS__
    return ::MoveFileExW(from.wc_str(), to.wc_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return wxRename(from, to) == 0;
#endif
}

bool SyncFolder(const wxString& folder)
{
#ifdef __WINDOWS__
    // MOVEFILE_WRITE_THROUGH has already made the rename durable.
    (void)folder;
    return true;
#else
    const int fd = ::open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#endif
}

wxString FollowedFilePath(const wxString& path)
{
#ifdef __WINDOWS__
    return path;
#else
    struct stat info;
    if (::lstat(path.fn_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (!::realpath(path.fn_str(), resolved))
        return wxString();
    return wxString(resolved, wxConvFile);
#endif
}
