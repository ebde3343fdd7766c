// new-password: the desktop program's NEW PASSWORD, the way out of a
// forgotten password or a damaged credential file.
#include <string>

#include <unistd.h>

#include "cli/CliArgs.h"
#include "cli/CliConsole.h"
#include "cli/CliExit.h"
#include "cli/CliInput.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"

namespace {

wxString QuotedList(const wxArrayString& names)
{
    wxString list;
    for (const wxString& name : names)
        list += (list.empty() ? "\"" : ", \"") + name + "\"";
    return list;
}

} // namespace

int RunNewPassword(const CommandArgs& args)
{
    const std::vector<OptionSpec> specs = {{"yes", false}, kPasswordOptions[0], kPasswordOptions[1]};
    ParsedArgs parsed;
    wxString error;
    if (!ParseArgs(args, specs, parsed, error))
        return UsageError("new-password", error);
    if (!parsed.positional.empty())
        return UsageError("new-password", "unexpected argument '" + parsed.positional[0] + "'");
    if (parsed.Has("password-file") && parsed.Has("password-command"))
        return UsageError("new-password", "give --password-file or --password-command, not both");
    const bool confirmed = parsed.Has("yes");
    if (!confirmed && !StdinIsTerminal())
        return UsageError("new-password", "give --yes to confirm: there is no terminal to ask on");

    Console& console = Console::Get();
    Session session;
    // Neither the password nor the records need to be readable: only the
    // file itself, which is never replaced unread.
    if (!session.LoadFile() && session.LockFile().ReadFailed())
        return kExitCredentialFile;

    if (session.LockFile().IsLoaded()) {
        const wxArrayString& names = session.LockFile().GetNames();
        console.Err("A new password replaces the credential file " + session.LockFile().GetFilePath() + ":");
        if (names.empty())
            console.Err("it holds no authorised company.");
        else
            console.Err(
                wxString::Format("the %zu stored authorisations are dropped (%s).", names.size(), QuotedList(names)));
        console.Err("After password change Quillvault must be re-authorised on QuickBooks.");
        if (!confirmed) {
            console.Prompt("Replace the credential file? [y/N] ");
            std::string answer;
            if (ReadLineFrom(STDIN_FILENO, answer) != ReadResult::Line || answer.empty() ||
                (answer[0] != 'y' && answer[0] != 'Y')) {
                console.Err("Nothing was changed.");
                return kExitCancelled;
            }
        }
    }

    const int status = session.CreateFile(PasswordFrom(parsed), QBLockFile::Create::Replace);
    if (status != kExitOk)
        return status;
    console.Data("New password set; no company is authorised now: run quillvault-cli authorise.");
    return kExitOk;
}
