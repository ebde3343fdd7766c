// Runs a command line the user wrote (a password command) with their shell
// and collects what it prints: sh -c with a process group on POSIX systems,
// cmd /c in a job object on Windows.
#pragma once

#include <chrono>
#include <string>

#include <wx/string.h>

namespace platform {

struct CommandResult {
    enum Kind { Exited, Signalled, TimedOut, Stopped, NotStarted } kind = NotStarted;
    int code = 0; // exit status, or the signal
};

// Standard input and error stay the program's own. Reads to the end, at most
// `limit` bytes kept, so that the command never stalls on a full pipe; a
// command that runs past `patience`, or while `stop()` says so, is ended
// together with what it started.
CommandResult RunForOutput(const wxString& command, std::chrono::seconds patience, bool (*stop)(), size_t limit,
                           std::string& output);

} // namespace platform
