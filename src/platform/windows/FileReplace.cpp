#include "Common/FileReplace.h"

#include <windows.h>

bool RenameOver(const wxString& from, const wxString& to)
{
    return ::MoveFileExW(from.wc_str(), to.wc_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool SyncFolder(const wxString& folder)
{
    // MOVEFILE_WRITE_THROUGH has already made the rename durable.
    (void)folder;
    return true;
}

wxString FollowedFilePath(const wxString& path)
{
    return path;
}
