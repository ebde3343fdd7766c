#include "platform/HeldFile.h"

#include <wx/filefn.h>
#include <wx/log.h>

#include <windows.h>

#include "Common/FileReplace.h"

namespace platform {

HeldResult CreateHeldFile(const wxString& path, HeldFile& held)
{
    // Held open without delete sharing: that is what tells other processes
    // the file is in use.
    HANDLE h = ::CreateFileW(path.wc_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_EXISTS ? HeldResult::NameTaken : HeldResult::Failed;
    held = reinterpret_cast<HeldFile>(h);
    return HeldResult::Held;
}

void PublishHeldFile(HeldFile held, const wxString& path, const wxString& target)
{
    // Our own handle shares no deletion either: closed first.
    ::CloseHandle(reinterpret_cast<HANDLE>(held));
    wxLogNull quiet;
    if (!RenameOver(path, target))
        wxRemoveFile(path);
}

void RemoveIfNotHeld(const wxString& path)
{
    ::DeleteFileW(path.wc_str()); // fails while its owner holds it open
}

} // namespace platform
