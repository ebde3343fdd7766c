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
    if (!session.LoadFile() || !session.HasCompanies()) {
        console.Data("No company is authorised yet: run quillvault-cli authorise.");
        return kExitOk;
    }
    PasswordOptions password;
    password.file = parsed.Value("password-file");
    password.command = parsed.Value("password-command");
    const int status = session.Unlock(password);
    if (status != kExitOk)
        return status;

    // The dates live inside the encrypted records, hence the password.
    std::vector<std::vector<wxString>> rows = {{"Company", "Company ID", "Authorised", "Age", "Access ends", ""}};
    for (const wxString& name : session.LockFile().GetNames()) {
        wxString realmID;
        const wxDateTime date = session.StoredDate(name, realmID);
        if (!date.IsValid()) {
            rows.push_back({name, realmID, "-", "-", "-", "unreadable: authorise again"});
            continue;
        }
        const int age = AuthorisationAgeDays(date);
        wxString note;
        if (age >= kAuthorisationDays)
            note = "expired: authorise again";
        else if (age >= kRenewalFromDays)
            note = "can be extended now";
        rows.push_back(
            {name, realmID, date.FormatISODate(), wxString::Format("%d", age), AccessEnds(date).FormatISODate(), note});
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
