// A throwaway user of the command line program for the tests: home,
// settings and data folders and a password file, and the sandbox's consent
// given on the terminal as a person would.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include "Common/UserInteraction.h"
#include "backup/BackupListener.h"
#include "support/CliRun.h"
#include "support/Sandbox.h"
#include "support/TempDir.h"

inline const char* const kPassword = "demo-password";
inline const char* const kCompany = "Harbourview Bakery & Caf\xc3\xa9";
inline const char* const kRealm = "123146096291789";
inline const char* const kSecondRealm = "123146096291790";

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
        // One program after another against the sandbox: each paces only its
        // own requests, and the next would wait out the service's minute.
        env["QUILLVAULT_THROTTLE_WAIT"] = "2";
        // A sanitizer build of the program reads the same settings as the tests.
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name))
                env[name] = value;
        }
        return env;
    }

    TempDir dir;
};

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

// For a client made in the test's process on a profile: the first stored
// company, and no question answered yes.
class FirstCompany : public UserInteraction {
public:
    int ChooseFromList(const wxString&, const wxString&, const wxArrayString&) override { return 0; }
    bool ConfirmOkCancel(const wxString&, const wxString&) override { return false; }
    bool AskYesNo(const wxString&, const wxString&) override { return false; }
    void OpenBrowser(const wxString&) override {}
    void WaitForBrowser(int) override {}
    bool EnterAuthorisationCodes(const wxString&, wxString&, wxString&) override { return false; }
};

class SilentListener : public BackupListener {
public:
    void SetMessage(wxString) override {}
    bool IsCancelled() override { return false; }
    void QueueWorkerEvent(int) override {}
};
