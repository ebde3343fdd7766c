#include "Common/FileReplace.h"

#include <wx/crt.h>

#ifdef __WINDOWS__
#include <wx/msw/wrapwin.h>
#endif

bool RenameOver(const wxString& from, const wxString& to)
{
#ifdef __WINDOWS__
    return ::MoveFileExW(from.wc_str(), to.wc_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return wxRename(from, to) == 0;
#endif
}
