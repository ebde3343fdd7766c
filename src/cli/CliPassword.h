// Where the credential file's password comes from: the terminal (no echo), a
// file only its owner can read, or the first line a command prints. Never an
// argument or an environment variable, where other users or logs could see it.
#pragma once

#include <wx/string.h>

class ParsedArgs;

struct PasswordOptions {
    wxString file;
    wxString command;

    bool FromTerminal() const { return file.empty() && command.empty(); }
};

// What --password-file and --password-command gave.
PasswordOptions PasswordFrom(const ParsedArgs& parsed);

// Reads the password. Returns kExitOk, or the exit status after printing why.
int ReadPassword(const PasswordOptions& options, const wxString& prompt, wxString& password);

// Reads a new password (asked twice on the terminal) and checks it against
// the rule the desktop program's prompt enforces: ASCII without spaces.
int ReadNewPassword(const PasswordOptions& options, wxString& password);

// The desktop prompt's rule for a new password.
bool IsAcceptablePassword(const wxString& password);
