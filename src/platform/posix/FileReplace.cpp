#include "Common/FileReplace.h"

#include <climits>
#include <cstdlib>

#include <wx/crt.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool RenameOver(const wxString& from, const wxString& to)
{
    return wxRename(from, to) == 0;
}

bool SyncFolder(const wxString& folder)
{
    const int fd = ::open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

wxString FollowedFilePath(const wxString& path)
{
    struct stat info;
    if (::lstat(path.fn_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (!::realpath(path.fn_str(), resolved))
        return wxString();
    return wxString(resolved, wxConvFile);
}
