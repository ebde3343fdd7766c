#include "platform/CommandOutput.h"

#include <cstring>
#include <vector>

#include <windows.h>

namespace platform {

namespace {

struct Handle {
    HANDLE h = nullptr;
    ~Handle()
    {
        if (h && h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
    }
};

} // namespace

CommandResult RunForOutput(const wxString& command, std::chrono::seconds patience, bool (*stop)(), size_t limit,
                           std::string& output)
{
    CommandResult result;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    Handle readEnd, writeEnd;
    if (!::CreatePipe(&readEnd.h, &writeEnd.h, &inherit, 0))
        return result;
    ::SetHandleInformation(readEnd.h, HANDLE_FLAG_INHERIT, 0);

    // What the command starts stays in its job, so that ending it ends all.
    Handle job;
    job.h = ::CreateJobObjectW(nullptr, nullptr);
    if (job.h) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    // The user wrote this command on their own command line: it runs with
    // the shell's rules, standard input and error untouched.
    wchar_t shell[MAX_PATH];
    if (!::GetEnvironmentVariableW(L"ComSpec", shell, MAX_PATH))
        std::wcscpy(shell, L"cmd.exe");
    std::wstring line = L"\"" + std::wstring(shell) + L"\" /d /s /c \"" + command.ToStdWstring() + L"\"";
    std::vector<wchar_t> mutableLine(line.begin(), line.end());
    mutableLine.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd.h;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(shell, mutableLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                          &startup, &process))
        return result;
    Handle processHandle, threadHandle;
    processHandle.h = process.hProcess;
    threadHandle.h = process.hThread;
    if (job.h)
        ::AssignProcessToJobObject(job.h, process.hProcess);
    ::ResumeThread(process.hThread);
    ::CloseHandle(writeEnd.h);
    writeEnd.h = nullptr;

    const auto deadline = std::chrono::steady_clock::now() + patience;
    bool stopped = false;
    bool timedOut = false;
    const auto mustStop = [&] {
        timedOut = std::chrono::steady_clock::now() >= deadline;
        stopped = timedOut || stop();
        return stopped;
    };
    char buffer[4096];
    while (!mustStop()) {
        DWORD available = 0;
        if (!::PeekNamedPipe(readEnd.h, nullptr, 0, nullptr, &available, nullptr))
            break; // the command closed its output
        if (available == 0) {
            ::Sleep(50);
            continue;
        }
        DWORD n = 0;
        if (!::ReadFile(readEnd.h, buffer, sizeof buffer, &n, nullptr) || n == 0)
            break;
        if (output.size() < limit)
            output.append(buffer, n);
    }
    std::memset(buffer, ' ', sizeof(buffer));

    while (!stopped && ::WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT)
        mustStop();
    if (stopped) {
        if (job.h)
            ::TerminateJobObject(job.h, 1);
        else
            ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    if (timedOut)
        result.kind = CommandResult::TimedOut;
    else if (stopped)
        result.kind = CommandResult::Stopped;
    else
        result = {CommandResult::Exited, static_cast<int>(code)};
    return result;
}

} // namespace platform
