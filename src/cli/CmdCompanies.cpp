#include <algorithm>
#include <vector>

#include "cli/CliArgs.h"
#include "cli/CliConsole.h"
#include "cli/CliExit.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"

namespace {

const int kRenewalFromDays = 152;
const int kAuthorisationDays = 180;
// An OAuth 2.0 access that ends within this many days gets a reminder.
const int kOAuth2WarnDays = 14;

wxString Pad(const wxString& text, size_t width)
{
    return text.length() >= width ? text : text + wxString(' ', width - text.length());
}

} // namespace

int RunCompanies(const CommandArgs& args)
{
    const std::vector<OptionSpec> specs = {kPasswordOptions[0], kPasswordOptions[1]};
    ParsedArgs parsed;
    wxString error;
    if (!ParseArgs(args, specs, parsed, error))
        return UsageError("companies", error);
    if (!parsed.positional.empty())
        return UsageError("companies", "unexpected argument '" + parsed.positional[0] + "'");
    if (parsed.Has("password-file") && parsed.Has("password-command"))
        return UsageError("companies", "give --password-file or --password-command, not both");

    Console& console = Console::Get();
    Session session;
    if (!session.LoadFile() && session.LockFile().ReadFailed())
        return kExitCredentialFile;
    if (!session.LockFile().IsLoaded() || !session.HasCompanies()) {
        console.Data("No company is authorised yet: run quillvault-cli authorise.");
        return kExitOk;
    }
    const int status = session.Unlock(PasswordFrom(parsed));
    if (status != kExitOk)
        return status;

    // The dates live inside the encrypted records, hence the password.
    std::vector<std::vector<wxString>> rows = {
        {"Company", "Company ID", "Protocol", "Authorised", "Age", "Access ends", ""}};
    for (const wxString& name : session.LockFile().GetNames()) {
        const Session::StoredAccess access = session.ReadStoredAccess(name);
        const wxString protocol = access.oauth2 ? "OAuth 2.0" : "OAuth 1.0a";
        if (!access.authorised.IsValid()) {
            rows.push_back({name, access.realmID, access.oauth2 ? protocol : wxString("-"), "-", "-", "-",
                            "unreadable: authorise again"});
            continue;
        }
        const int age = AuthorisationAgeDays(access.authorised);
        // A date ahead of now is damage, not an age.
        if (age < 0 || (access.oauth2 && !access.usable && access.ends > wxDateTime::Now())) {
            rows.push_back({name, access.realmID, protocol, "-", "-", "-", "damaged: authorise again"});
            continue;
        }
        wxString note;
        if (access.oauth2) {
            // Every connect renews an OAuth 2.0 access for another 100 days.
            if (!access.usable)
                note = "expired: authorise again";
            else if (access.ends - wxDateTime::Now() < wxTimeSpan::Days(kOAuth2WarnDays))
                note = "renewed by the next backup or extend";
        } else if (age >= kAuthorisationDays) {
            note = "expired: authorise again";
        } else if (age >= kRenewalFromDays) {
            note = "can be extended now";
        }
        // The file still holds the replaced token: the next change of the
        // file, once it can be written, stores the newer one.
        if (session.LockFile().NewerThanFile(name))
            note = "renewed, but not yet in the credential file: make it writable";
        rows.push_back({name, access.realmID, protocol, access.authorised.FormatISODate(), wxString::Format("%d", age),
                        access.ends.FormatISODate(), note});
    }

    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].length());
    for (const auto& row : rows) {
        wxString line;
        for (size_t i = 0; i < row.size(); ++i)
            line += (i == 0 ? wxString() : wxString("  ")) + Pad(row[i], widths[i]);
        line.Trim();
        console.Data(line);
    }
    return kExitOk;
}
