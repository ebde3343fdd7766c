#include "support/ServerProcess.h"

#include <cctype>
#include <cstdlib>

#include <wx/string.h>

#include <windows.h>

#include "Common/EasyCurl.h"

namespace {

// "http://127.0.0.1:PORT/TOKEN", given by the test run; empty without one.
std::string LauncherAddress()
{
    const char* address = std::getenv("QV_TEST_LAUNCHER");
    return address ? address : "";
}

// Wine's own call for the Linux name of a Windows path; null outside Wine.
using UnixNameCall = char*(__cdecl*)(const wchar_t*);

UnixNameCall UnixNameFunction()
{
    static const UnixNameCall call = reinterpret_cast<UnixNameCall>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    return call;
}

// A Windows path ("C:\...", "Z:/...") as the Linux side names it; anything
// else as it is.
std::string LinuxArgument(const std::string& arg)
{
    const bool windowsPath = arg.size() > 2 && std::isalpha(static_cast<unsigned char>(arg[0])) && arg[1] == ':' &&
                             (arg[2] == '\\' || arg[2] == '/');
    UnixNameCall unixName = UnixNameFunction();
    if (!windowsPath || !unixName)
        return arg;
    char* name = unixName(wxString::FromUTF8(arg).wc_str());
    if (!name)
        return arg;
    std::string converted = name;
    ::HeapFree(::GetProcessHeap(), 0, name);
    return converted;
}

// The launcher's answer to `action` with `lines`; false when it gave none.
bool Ask(const std::string& action, const std::vector<std::string>& lines, std::string& answer)
{
    const std::string address = LauncherAddress();
    if (address.empty())
        return false;
    std::string body;
    for (const std::string& line : lines)
        body += LinuxArgument(line) + "\n";
    if (!body.empty())
        body.pop_back();
    EasyCurl curl;
    answer.clear();
    return curl.Post(address + "/" + action, "text/plain", body, "", "", "", answer) == 0 &&
           curl.GetResponseCode() == 200;
}

int Number(const std::string& text)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() ? static_cast<int>(value) : -1;
}

} // namespace

int StartProcess(const std::vector<std::string>& args)
{
    std::string answer;
    return Ask("start", args, answer) ? Number(answer) : -1;
}

bool HasExited(int pid)
{
    std::string answer;
    return !Ask("exited", {std::to_string(pid)}, answer) || answer == "yes";
}

void StopServer(int pid)
{
    if (pid <= 0)
        return;
    std::string answer;
    Ask("stop", {std::to_string(pid)}, answer);
}

int RunProgram(const std::vector<std::string>& args, bool silent)
{
    std::vector<std::string> lines = {silent ? "silent" : "loud"};
    lines.insert(lines.end(), args.begin(), args.end());
    std::string answer;
    return Ask("run", lines, answer) ? Number(answer) : -1;
}

int RunForOutput(const std::vector<std::string>& args, std::string& output)
{
    // The answer: the exit status on its first line, then the output.
    std::string answer;
    output.clear();
    if (!Ask("output", args, answer))
        return -1;
    const size_t end = answer.find('\n');
    if (end == std::string::npos)
        return -1;
    output = answer.substr(end + 1);
    return Number(answer.substr(0, end));
}

const char* LoopbackTlsHost()
{
    return "localhost";
}
