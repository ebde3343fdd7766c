#include "cli/CliPassword.h"

#include <chrono>
#include <string>

#include "Common/gwxFileCommon.h"
#include "cli/CliArgs.h"
#include "cli/CliConsole.h"
#include "cli/CliExit.h"
#include "cli/CliInput.h"
#include "cli/CliSignals.h"
#include "platform/CommandOutput.h"
#include "platform/PrivateFile.h"

namespace {

const size_t kMaxSourceBytes = 64 * 1024;
// How long a password command may take: time for a person to answer a
// secret store's prompt, but a command that waits for nobody must not hold
// a scheduled run, and the profile it is for, for ever.
const int kCommandSeconds = 5 * 60;

// The first line, without its line end and the blanks around it (a password
// holds no spaces, so a stray one from an editor is no part of it).
std::string FirstLine(const std::string& text)
{
    std::string line = text.substr(0, text.find('\n'));
    const size_t first = line.find_first_not_of(" \t\r");
    const size_t last = line.find_last_not_of(" \t\r");
    std::string trimmed = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    WipeString(line);
    return trimmed;
}

int Fail(const wxString& text)
{
    Console::Get().Err(text);
    return kExitPassword;
}

int FromFile(const wxString& path, std::string& secret)
{
    std::string content;
    wxString detail;
    switch (platform::ReadPrivateFile(path, kMaxSourceBytes, content, detail)) {
    case platform::PrivateFile::CannotOpen:
        return Fail(wxString::Format("Cannot read the password file \"%s\": %s.", path, detail));
    case platform::PrivateFile::NotRegular:
        return Fail(wxString::Format("The password file \"%s\" is not a regular file.", path));
    case platform::PrivateFile::OpenToOthers:
        return Fail(wxString::Format("The password file \"%s\" can be read by others %s.", path, detail));
    case platform::PrivateFile::Read:
        break;
    }
    secret = FirstLine(content);
    WipeString(content);
    if (secret.empty())
        return Fail(wxString::Format("The password file \"%s\" holds no password.", path));
    return kExitOk;
}

int FromCommand(const wxString& command, std::string& secret)
{
    std::string output;
    const platform::CommandResult ran = platform::RunForOutput(command, std::chrono::seconds(kCommandSeconds),
                                                               CancelRequested, kMaxSourceBytes, output);
    if (ran.kind == platform::CommandResult::NotStarted)
        return Fail("The password command could not be started.");
    secret = FirstLine(output);
    WipeString(output);
    if (CancelRequested()) {
        WipeString(secret);
        Console::Get().Err("Cancelled.");
        return kExitCancelled;
    }
    if (ran.kind == platform::CommandResult::TimedOut) {
        WipeString(secret);
        return Fail(wxString::Format("The password command did not finish within %d minutes, so it was stopped.",
                                     kCommandSeconds / 60));
    }
    if (ran.kind == platform::CommandResult::Signalled) {
        WipeString(secret);
        return Fail(wxString::Format("The password command was ended by signal %d.", ran.code));
    }
    if (ran.code != 0) {
        WipeString(secret);
        return Fail(wxString::Format("The password command failed (exit status %d).", ran.code));
    }
    if (secret.empty())
        return Fail("The password command printed no password.");
    return kExitOk;
}

int FromTerminal(const wxString& prompt, std::string& secret)
{
    ReadResult result = ReadResult::EndOfInput;
    wxString error;
    Console::Get().EndTransient();
    if (!ReadHiddenLine(prompt, secret, result, error))
        return Fail(error);
    if (result == ReadResult::Interrupted) {
        Console::Get().Err("Cancelled.");
        return kExitCancelled;
    }
    if (result == ReadResult::EndOfInput || secret.empty())
        return Fail("No password was entered.");
    return kExitOk;
}

int ReadSecret(const PasswordOptions& options, const wxString& prompt, std::string& secret)
{
    if (!options.file.empty())
        return FromFile(options.file, secret);
    if (!options.command.empty())
        return FromCommand(options.command, secret);
    return FromTerminal(prompt, secret);
}

} // namespace

PasswordOptions PasswordFrom(const ParsedArgs& parsed)
{
    PasswordOptions options;
    options.file = parsed.Value("password-file");
    options.command = parsed.Value("password-command");
    return options;
}

int ReadPassword(const PasswordOptions& options, const wxString& prompt, wxString& password)
{
    std::string secret;
    const int status = ReadSecret(options, prompt, secret);
    if (status == kExitOk)
        password = wxString::FromUTF8(secret.data(), secret.size());
    WipeString(secret);
    return status;
}

bool IsAcceptablePassword(const wxString& password)
{
    if (password.empty())
        return false;
    for (wxUniChar c : password) {
        if (c.GetValue() <= 0x20 || c.GetValue() >= 0x7f)
            return false;
    }
    return true;
}

int ReadNewPassword(const PasswordOptions& options, wxString& password)
{
    int status = ReadPassword(options,
                              "Please enter a new password to protect your QuickBooks connections\n"
                              "(this should not be the same as your QuickBooks Online login): ",
                              password);
    if (status != kExitOk)
        return status;
    if (!IsAcceptablePassword(password)) {
        WipeString(password);
        return Fail("The new password must be ASCII characters without spaces.");
    }
    if (!options.FromTerminal())
        return kExitOk;

    wxString confirmation;
    status = ReadPassword(options, "Please re-enter the new password: ", confirmation);
    if (status != kExitOk) {
        WipeString(password);
        return status;
    }
    const bool same = confirmation == password;
    WipeString(confirmation);
    if (!same) {
        WipeString(password);
        return Fail("The two passwords differ.");
    }
    return kExitOk;
}
