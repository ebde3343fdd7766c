// authorise, extend and deauthorise: the access commands of the Options menu.
#include "cli/CliArgs.h"
#include "cli/CliConsole.h"
#include "cli/CliExit.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"

namespace {

bool ParseAccessArgs(const wxString& command, const CommandArgs& args, bool takesCompany, ParsedArgs& parsed,
                     int& status)
{
    std::vector<OptionSpec> specs = {kPasswordOptions[0], kPasswordOptions[1]};
    if (takesCompany)
        specs.push_back({"company", true});
    else
        specs.push_back({"loopback", false});
    wxString error;
    if (!ParseArgs(args, specs, parsed, error)) {
        status = UsageError(command, error);
        return false;
    }
    if (!parsed.positional.empty()) {
        status = UsageError(command, "unexpected argument '" + parsed.positional[0] + "'");
        return false;
    }
    if (parsed.Has("password-file") && parsed.Has("password-command")) {
        status = UsageError(command, "give --password-file or --password-command, not both");
        return false;
    }
    return true;
}

// Opens the file, picks the company, verifies the password and connects.
int ConnectForCommand(const wxString& command, const ParsedArgs& parsed, Session& session, wxString& company)
{
    if (const int loaded = session.LoadStored())
        return loaded;
    int status = session.ResolveCompany(command, parsed.Value("company"), company);
    if (status == kExitOk)
        status = session.Unlock(PasswordFrom(parsed));
    if (status == kExitOk)
        status = session.CheckStoredAuthorisation(company);
    if (status == kExitOk)
        status = session.ConnectStored(company);
    return status;
}

} // namespace

int RunAuthorise(const CommandArgs& args)
{
    ParsedArgs parsed;
    int status = kExitOk;
    if (!ParseAccessArgs("authorise", args, false, parsed, status))
        return status;

    Session session;
    const PasswordOptions password = PasswordFrom(parsed);
    if (session.LoadFile())
        status = session.Unlock(password);
    else if (session.LockFile().ReadFailed())
        return kExitCredentialFile; // never replaced by a new file
    else
        status = session.CreateFile(password, QBLockFile::Create::NewOnly);
    if (status == kExitOk)
        status = session.AuthoriseNew(parsed.Has("loopback"));
    if (status != kExitOk)
        return status;

    QBOnline& client = session.Client();
    Console& console = Console::Get();
    console.EndTransient();
    console.Data(
        wxString::Format("Authorised \"%s\" (company ID %s); access ends on %s%s.", client.GetCompanyName(),
                         client.GetRealmID(), client.GetAccessEnds().FormatISODate(),
                         client.GetProtocol() == AuthProtocol::OAuth2 ? " unless a backup renews it first" : ""));
    return kExitOk;
}

int RunExtend(const CommandArgs& args)
{
    ParsedArgs parsed;
    int status = kExitOk;
    if (!ParseAccessArgs("extend", args, true, parsed, status))
        return status;
    Session session;
    wxString company;
    status = ConnectForCommand("extend", parsed, session, company);
    if (status != kExitOk)
        return status;

    QBOnline& client = session.Client();
    Console& console = Console::Get();
    console.Status(wxString::Format("Extending Access for %s", client.GetCompanyName()));
    const bool ok = client.ReAuthorise();
    console.EndTransient();
    if (!ok) {
        if (client.RenewalUnstored())
            return kExitCredentialFile; // the core has said why
        if (client.ServiceTrouble())
            return kExitServiceTrouble; // so has it here
        if (client.AuthorisationLost())
            console.Err(wxString::Format("Authentication expired - need to re-Authorise! QuickBooks Online no longer "
                                         "accepts the authorisation of \"%s\": run quillvault-cli authorise.",
                                         company));
        else
            console.Err("Re-Authorise Failed.");
        return kExitAuthorisation;
    }
    console.Data(wxString::Format("Extended the authorisation of \"%s\"; access now ends on %s.",
                                  client.GetCompanyName(), client.GetAccessEnds().FormatISODate()));
    return kExitOk;
}

int RunDeauthorise(const CommandArgs& args)
{
    ParsedArgs parsed;
    int status = kExitOk;
    if (!ParseAccessArgs("deauthorise", args, true, parsed, status))
        return status;
    Session session;
    wxString company;
    status = ConnectForCommand("deauthorise", parsed, session, company);
    if (status != kExitOk)
        return status;

    QBOnline& client = session.Client();
    Console& console = Console::Get();
    console.Status(wxString::Format("De-Authorising Access To %s", company));
    const bool ok = client.DeAuthorise();
    console.EndTransient();
    if (!ok) {
        console.Err("De-Authorise Failed.");
        return kExitAuthorisation;
    }
    console.Data(wxString::Format("De-authorised \"%s\" at QuickBooks Online.", company));
    return kExitOk;
}
