#include "platform/PrivateFile.h"

#include <cstring>
#include <vector>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

namespace platform {

namespace {

const DWORD kReadRights = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;

wxString ErrorText(DWORD error)
{
    wchar_t* text = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    wxString reason = text ? wxString(text) : wxString::Format("Windows error %lu", error);
    ::LocalFree(text);
    reason.Trim();
    if (reason.EndsWith("."))
        reason.RemoveLast();
    return reason;
}

// The account this program runs as.
std::vector<BYTE> CurrentUser()
{
    std::vector<BYTE> user;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return user;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        user.assign(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + ::GetLengthSid(sid));
    }
    ::CloseHandle(token);
    return user;
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    return ::IsWellKnownSid(sid, type) != FALSE;
}

wxString NameOf(PSID sid)
{
    wchar_t name[256], domain[256];
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use;
    if (::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        return domainSize > 0 && domain[0] ? wxString(domain) + "\\" + name : wxString(name);
    wchar_t* text = nullptr;
    wxString shown = "another account";
    if (::ConvertSidToStringSidW(sid, &text)) {
        shown = text;
        ::LocalFree(text);
    }
    return shown;
}

// Who other than the user, the system and the administrators may read the
// file; empty when nobody.
wxString OthersWhoMayRead(HANDLE file)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                          &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return "(its access cannot be read)";
    const std::vector<BYTE> user = CurrentUser();
    const auto isUser = [&user](PSID sid) { return !user.empty() && ::EqualSid(sid, const_cast<BYTE*>(user.data())); };
    wxString others;
    if (owner == nullptr || !isUser(owner))
        others = (owner ? NameOf(owner) : wxString("nobody")) + " owns it";
    else if (dacl == nullptr)
        others = "everyone may read it";
    for (DWORD i = 0; others.empty() && dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header)) || header->AceType != ACCESS_ALLOWED_ACE_TYPE ||
            (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        const PSID sid = &ace->SidStart;
        if ((ace->Mask & kReadRights) == 0 || isUser(sid) || IsWellKnown(sid, WinLocalSystemSid) ||
            IsWellKnown(sid, WinBuiltinAdministratorsSid) || IsWellKnown(sid, WinCreatorOwnerSid))
            continue;
        others = NameOf(sid) + " may read it";
    }
    ::LocalFree(descriptor);
    return others;
}

} // namespace

PrivateFile ReadPrivateFile(const wxString& path, size_t limit, std::string& content, wxString& detail)
{
    HANDLE file = ::CreateFileW(path.wc_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        detail = ErrorText(::GetLastError());
        return PrivateFile::CannotOpen;
    }
    // The checks look at the file actually opened.
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(file);
        return PrivateFile::NotRegular;
    }
    const wxString others = OthersWhoMayRead(file);
    if (!others.empty()) {
        ::CloseHandle(file);
        detail = "(" + others + "): allow only your own account in the file's Security properties";
        return PrivateFile::OpenToOthers;
    }
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        content.append(buffer, n);
        if (content.size() > limit)
            break;
    }
    std::memset(buffer, ' ', sizeof(buffer));
    ::CloseHandle(file);
    return PrivateFile::Read;
}

} // namespace platform
