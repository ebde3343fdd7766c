#include "Common/FileReplace.h"

#include <wx/crt.h>

#include <fcntl.h>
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
