// quillvault-cli run as a child process by the tests, as a scheduler or a
// person runs it: each run in its own throwaway profile, with pipes for its
// standard streams, against the local sandbox.
#pragma once

#include <csignal>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include "BuildSettings.h"
#include "support/Sandbox.h"
#include "support/TempDir.h"

inline const char* const kPassword = "demo-password";
inline const char* const kCompany = "Harbourview Bakery & Caf\xc3\xa9";
inline const char* const kRealm = "123146096291789";
inline const char* const kSecondRealm = "123146096291790";

inline std::string CliPath()
{
    return std::string(QV_BINARY_DIR) + "/src/quillvault-cli";
}

inline bool CliBuilt()
{
    return access(CliPath().c_str(), X_OK) == 0;
}

#define REQUIRE_CLI()                                                                                                  \
    if (!CliBuilt())                                                                                                   \
    GTEST_SKIP() << "quillvault-cli is not built in this build folder"

inline std::string Str(const wxString& text)
{
    return std::string(text.utf8_str());
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// One run of the program: its own session (no controlling terminal), its own
// environment, pipes for all three standard streams.
class CliProcess {
public:
    CliProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env)
    {
        int in[2], out[2], err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
            return;
        std::vector<std::string> argStore = {CliPath()};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<std::string> envStore;
        for (const auto& [name, value] : env)
            envStore.push_back(name + "=" + value);
        pid = fork();
        if (pid == 0) {
            setsid();
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                close(fd);
            std::vector<char*> argv, envp;
            for (auto& a : argStore)
                argv.push_back(&a[0]);
            argv.push_back(nullptr);
            for (auto& e : envStore)
                envp.push_back(&e[0]);
            envp.push_back(nullptr);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        input = in[1];
        outFd = out[0];
        errFd = err[0];
    }

    ~CliProcess()
    {
        if (pid > 0 && !finished) {
            kill(pid, SIGKILL);
            Finish();
        }
    }

    void Write(const std::string& text)
    {
        if (input >= 0 && write(input, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            ADD_FAILURE() << "could not write to the program";
    }

    void Signal(int signal) { kill(pid, signal); }

    // Reads until standard output matches `pattern` (or the program ends;
    // the long limit only keeps a broken run from hanging the suite).
    bool WaitForOutput(const std::regex& pattern, std::smatch* match = nullptr)
    {
        for (int rounds = 0; rounds < 1200; ++rounds) {
            if (std::regex_search(result.out, pattern)) {
                if (match)
                    std::regex_search(result.out, *match, pattern);
                return true;
            }
            if (!ReadSome(100))
                return std::regex_search(result.out, pattern);
        }
        return false;
    }

    RunResult Finish()
    {
        if (input >= 0) {
            close(input);
            input = -1;
        }
        while (ReadSome(1000)) {
        }
        int status = 0;
        waitpid(pid, &status, 0);
        finished = true;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        close(outFd);
        close(errFd);
        return result;
    }

private:
    // False once both output pipes are closed.
    bool ReadSome(int timeoutMs)
    {
        if (outClosed && errClosed)
            return false;
        struct pollfd fds[2] = {{outClosed ? -1 : outFd, POLLIN, 0}, {errClosed ? -1 : errFd, POLLIN, 0}};
        if (poll(fds, 2, timeoutMs) <= 0)
            return true;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
            if (n > 0)
                (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            else
                (i == 0 ? outClosed : errClosed) = true;
        }
        return !(outClosed && errClosed);
    }

    pid_t pid = -1;
    int input = -1;
    int outFd = -1;
    int errFd = -1;
    bool outClosed = false;
    bool errClosed = false;
    bool finished = false;
    RunResult result;
};

// A throwaway user: home, settings and data folders, and a password file.
struct Profile {
    Profile()
    {
        wxFileName::Mkdir(Config(), 0700, wxPATH_MKDIR_FULL);
        wxFileName::Mkdir(Data(), 0700, wxPATH_MKDIR_FULL);
        WritePasswordFile(PasswordFile(), std::string(kPassword) + "\n", 0600);
    }

    static void WritePasswordFile(const wxString& path, const std::string& content, mode_t mode)
    {
        WriteFileBytes(path, content);
        chmod(path.utf8_str(), mode);
    }

    wxString Home() const { return dir.Path(); }
    wxString Config() const { return dir.Path() + "/config"; }
    wxString Data() const { return dir.Path() + "/data"; }
    wxString CredentialFile() const { return Data() + "/Quillvault/setup.dat"; }
    wxString PasswordFile() const { return dir.File("password"); }
    wxString Folder(const wxString& name) const { return dir.File(name); }

    std::map<std::string, std::string> Env(const std::string& serviceURL) const
    {
        std::map<std::string, std::string> env = {{"HOME", Str(Home())},
                                                  {"XDG_CONFIG_HOME", Str(Config())},
                                                  {"XDG_DATA_HOME", Str(Data())},
                                                  {"PATH", "/usr/bin:/bin"},
                                                  {"LC_ALL", "C.UTF-8"}};
        if (!serviceURL.empty())
            env["QUILLVAULT_SERVICE_URL"] = serviceURL;
        // These tests authorise over OAuth 1.0a; test_cli_oauth2.cpp covers OAuth 2.0.
        env["QUILLVAULT_AUTH_PROTOCOL"] = "oauth1";
        // A sanitizer build of the program reads the same settings as the tests.
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name))
                env[name] = value;
        }
        return env;
    }

    TempDir dir;
};

inline RunResult RunCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                        const std::string& input = std::string())
{
    CliProcess process(args, env);
    process.Write(input);
    return process.Finish();
}

inline std::vector<wxString> FolderEntries(const wxString& folder)
{
    std::vector<wxString> entries;
    wxDir dir;
    if (!wxDir::Exists(folder) || !dir.Open(folder))
        return entries;
    wxString name;
    for (bool more = dir.GetFirst(&name); more; more = dir.GetNext(&name))
        entries.push_back(name);
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The data files of a backup folder, without the runs' manifests.
inline std::vector<wxString> DataFiles(const wxString& folder)
{
    std::vector<wxString> entries = FolderEntries(folder);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const wxString& name) { return name.Contains("-Manifest-"); }),
                  entries.end());
    return entries;
}

inline int CountLines(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The authorisation flow on the terminal: the consent the browser would give
// comes from the sandbox's control interface, the codes go to standard input
// with the blanks a paste brings along.
inline RunResult AuthoriseThroughTerminal(const Sandbox& sandbox, const Profile& profile, const std::string& realm)
{
    CliProcess process({"authorise", "--password-file", Str(profile.PasswordFile())}, profile.Env(sandbox.BaseURL()));
    std::smatch match;
    if (!process.WaitForOutput(std::regex("/Connect/Begin\\?oauth_token=([A-Za-z0-9._~%-]+)"), &match)) {
        ADD_FAILURE() << "no consent address was printed";
        return process.Finish();
    }
    const std::string consent = sandbox.Control("/_control/consent?oauth_token=" + match[1].str() + "&realm=" + realm);
    std::smatch verifier, realmId;
    std::regex_search(consent, verifier, std::regex("\"oauth_verifier\"\\s*:\\s*\"([^\"]+)\""));
    std::regex_search(consent, realmId, std::regex("\"realmId\"\\s*:\\s*\"([^\"]+)\""));
    EXPECT_FALSE(verifier.empty()) << consent;
    process.Write("  " + (realmId.empty() ? std::string() : realmId[1].str()) + "\t\n" +
                  (verifier.empty() ? std::string() : verifier[1].str()) + " \r\n");
    return process.Finish();
}
