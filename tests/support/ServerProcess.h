// Starting and stopping the tests' Python servers and helper scripts: child
// processes on Linux; under Wine, processes on the Linux side, started by
// tests/support/server_launcher.py, whose address the test run gives in
// QV_TEST_LAUNCHER (Windows paths among the arguments are made Linux paths).
#pragma once

#include <string>
#include <vector>

// Starts `args` (args[0] is the program's path) without waiting; its
// process id, or -1.
int StartProcess(const std::vector<std::string>& args);
// Whether the process StartProcess started has ended (it is reaped).
bool HasExited(int pid);
// SIGTERM, then SIGKILL if it does not end within five seconds.
void StopServer(int pid);

// Runs `args` (args[0] is the program's path) and waits for it; its exit
// status, or -1 when it could not be started or did not exit normally.
// `silent` sends its output to /dev/null.
int RunProgram(const std::vector<std::string>& args, bool silent = false);
// The same, with what it writes on standard output in `output`.
int RunForOutput(const std::vector<std::string>& args, std::string& output);

// The name of 127.0.0.1 in https addresses of the servers, which the test
// certificates carry: the address itself, or "localhost" where the TLS
// library takes no address for a host name (Schannel, under Wine).
const char* LoopbackTlsHost();
