// diff: what changed between two backups, or between a backup and the
// company as it is now.
#include <algorithm>
#include <cstdio>
#include <memory>

#include <wx/ffile.h>
#include <wx/filename.h>

#include "Common/FileReplace.h"
#include "QBCommon/QBOnline.h"
#include "archive/BackupSource.h"
#include "archive/LiveSource.h"
#include "backup/WorkerThread.h"
#include "cli/CliArgs.h"
#include "cli/CliBackupSource.h"
#include "cli/CliConsole.h"
#include "cli/CliExit.h"
#include "cli/CliProgress.h"
#include "cli/CliSession.h"
#include "cli/CliSignals.h"
#include "cli/Commands.h"
#include "compare/Comparison.h"
#include "compare/ComparisonJson.h"
#include "compare/ComparisonText.h"

namespace {

struct Target {
    wxString path;
    wxString stamp; // with a folder
};

// "--entity NAME" may be given more than once, which the common parser
// refuses for an option: these are taken out first.
bool TakeEntities(CommandArgs& args, std::vector<std::string>& entities, wxString& error)
{
    CommandArgs rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            rest.insert(rest.end(), args.begin() + i, args.end());
            break;
        }
        if (arg == "--entity") {
            if (i + 1 >= args.size()) {
                error = "--entity needs a value";
                return false;
            }
            entities.push_back(args[++i]);
        } else if (arg.rfind("--entity=", 0) == 0) {
            entities.push_back(arg.substr(9));
        } else {
            rest.push_back(arg);
        }
    }
    for (const std::string& name : entities)
        if (std::none_of(AllEntityNames().begin(), AllEntityNames().end(),
                         [&](const wxString& known) { return wxString::FromUTF8(name) == known; })) {
            error = "unknown entity type '" + wxString::FromUTF8(name) + "' (for example Invoice, Customer, " +
                    "CompanyInfo, Preferences)";
            return false;
        }
    args = rest;
    return true;
}

// A manifest, or a folder followed by a run's time stamp.
bool ReadTargets(const std::vector<wxString>& positional, std::vector<Target>& targets, wxString& error)
{
    for (size_t i = 0; i < positional.size(); ++i) {
        Target target;
        target.path = positional[i];
        if (wxFileName::DirExists(target.path)) {
            if (i + 1 >= positional.size()) {
                error = "after the folder " + target.path + " give the backup's time stamp";
                return false;
            }
            target.stamp = positional[++i];
        }
        targets.push_back(target);
    }
    return true;
}

// Opens a backup, or prints why not and gives the exit status.
int Open(const Target& target, bool force, std::unique_ptr<archive::RecordSource>& source)
{
    return OpenBackupFor("diff", target.path, target.stamp, force,
                         "Not compared: only a complete backup is compared unless --force is given.", source);
}

// The stored company to read now: the one named by --company (its name or
// company ID), else the one the backup is of.
int ChooseCompany(Session& session, const wxString& requested, const std::string& backupID, wxString& chosen)
{
    QBLockFile& file = session.LockFile();
    const wxString wanted = requested.empty() ? wxString::FromUTF8(backupID) : requested;
    for (const wxString& name : file.GetNames())
        if (file.StoredCompanyId(name) == wanted) {
            chosen = name;
            return kExitOk;
        }
    if (requested.empty()) {
        Console::Get().Err("No stored company has the company ID " + wanted +
                           " of the backup; name the company with --company.");
        return kExitUsage;
    }
    return session.ResolveCompany("diff", requested, chosen);
}

bool WriteOutput(const std::string& text, const wxString& path, wxString& error)
{
    if (path.empty()) {
        Console::Get().EndTransient();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return true;
    }
    wxFileName target(path);
    target.MakeAbsolute();
    const wxString temporary = target.GetFullPath() + ".part";
    {
        wxFFile file(temporary, "wb");
        if (!file.IsOpened() || !file.Write(text.data(), text.size()) || !file.Close()) {
            wxRemoveFile(temporary);
            error = "cannot write " + target.GetFullPath();
            return false;
        }
    }
    if (!RenameOver(temporary, target.GetFullPath())) {
        wxRemoveFile(temporary);
        error = "cannot write " + target.GetFullPath();
        return false;
    }
    return true;
}

// Reads the company now into `now`: kExitOk, or after printing why, the
// exit status.
int ReadCompanyNow(const ParsedArgs& parsed, const std::string& backupID, std::vector<std::string> entities,
                   Session& session, std::unique_ptr<archive::LiveSource>& now)
{
    Console& console = Console::Get();
    if (const int loaded = session.LoadStored())
        return loaded;
    int status = session.Unlock(PasswordFrom(parsed));
    wxString company;
    if (status == kExitOk)
        status = ChooseCompany(session, parsed.Value("company"), backupID, company);
    if (status == kExitOk)
        status = session.CheckStoredAuthorisation(company);
    if (status == kExitOk)
        status = session.ConnectStored(company);
    if (status != kExitOk)
        return status;
    QBOnline& client = session.Client();
    if (client.GetRealmID().utf8_string() != backupID)
        return UsageError("diff", wxString::Format("the backup is of company ID %s, \"%s\" is company ID %s",
                                                   wxString::FromUTF8(backupID), company, client.GetRealmID()));
    console.EndTransient();
    now = std::make_unique<archive::LiveSource>();
    ProgressDisplay progress(now->Folder(), SafeFileNamePart(client.GetCompanyName()), "json");
    progress.Start();
    std::string why;
    // The closing date is in the preferences, whatever is compared.
    if (!entities.empty())
        entities.push_back("Preferences");
    const archive::LiveSource::Outcome outcome = now->Read(client, &progress, entities, why);
    progress.Finish();
    if (outcome == archive::LiveSource::Outcome::Cancelled || CancelRequested()) {
        console.Err("Cancelled: nothing was compared.");
        return kExitCancelled;
    }
    if (outcome == archive::LiveSource::Outcome::Failed) {
        console.Err("The company could not be read: " + wxString::FromUTF8(why));
        if (client.AuthorisationLost())
            return kExitAuthorisation;
        return client.ServiceTrouble() ? kExitServiceTrouble : kExitBackup;
    }
    return kExitOk;
}

} // namespace

int RunDiff(const CommandArgs& arguments)
{
    CommandArgs args = arguments;
    std::vector<std::string> entities;
    wxString error;
    if (!TakeEntities(args, entities, error))
        return UsageError("diff", error);
    const std::vector<OptionSpec> specs = {{"live", false},     {"company", true},  {"json", false},
                                           {"output", true},    {"force", false},   {"quiet", false},
                                           kPasswordOptions[0], kPasswordOptions[1]};
    ParsedArgs parsed;
    if (!ParseArgs(args, specs, parsed, error))
        return UsageError("diff", error);
    const bool live = parsed.Has("live");
    std::vector<Target> targets;
    if (!ReadTargets(parsed.positional, targets, error))
        return UsageError("diff", error);
    if (targets.size() != (live ? 1u : 2u))
        return UsageError("diff", live ? "--live compares one backup with the company now: give one backup"
                                       : "give two backups: the older and the newer");
    if (!live && (parsed.Has("company") || parsed.Has("password-file") || parsed.Has("password-command")))
        return UsageError("diff", "--company and the password options go with --live only");
    if (parsed.Has("password-file") && parsed.Has("password-command"))
        return UsageError("diff", "give --password-file or --password-command, not both");
    Console& console = Console::Get();
    // The result on a pipe is data: no progress line among it.
    console.SetQuiet(parsed.Has("quiet") || (!parsed.Has("output") && !console.IsTerminal()));
    const bool force = parsed.Has("force");

    std::unique_ptr<archive::RecordSource> older, newer;
    int status = Open(targets[0], force, older);
    if (status == kExitOk && !live)
        status = Open(targets[1], force, newer);
    if (status != kExitOk)
        return status;
    if (!live && older->Description().companyID != newer->Description().companyID)
        return UsageError("diff", wxString::Format("the backups are of different companies: \"%s\" (ID %s) and "
                                                   "\"%s\" (ID %s)",
                                                   wxString::FromUTF8(older->Description().companyName),
                                                   wxString::FromUTF8(older->Description().companyID),
                                                   wxString::FromUTF8(newer->Description().companyName),
                                                   wxString::FromUTF8(newer->Description().companyID)));

    // The company now: read as a backup reads it, into a working folder.
    Session session;
    std::unique_ptr<archive::LiveSource> now;
    if (live && (status = ReadCompanyNow(parsed, older->Description().companyID, entities, session, now)) != kExitOk)
        return status;
    archive::RecordSource& newerSource = live ? now->Records() : *newer;

    compare::CompareOptions options;
    options.entities = entities;
    // Progress only on a terminal: the output may go to standard output.
    options.progress = [&console](const std::string& entity, int index, int count) {
        if (console.IsTerminal() && !console.IsQuiet())
            console.Status(
                wxString::Format("Comparing %s (%d of %d)...", wxString::FromUTF8(entity), index + 1, count));
        return !CancelRequested();
    };
    compare::Comparison comparison;
    std::string why;
    const compare::CompareResult result = compare::Compare(*older, newerSource, options, comparison, why);
    console.Status(wxString());
    if (result == compare::CompareResult::Cancelled) {
        console.Err("Cancelled: the comparison was not finished.");
        return kExitCancelled;
    }
    if (result == compare::CompareResult::Failed) {
        console.Err("The comparison failed: " + wxString::FromUTF8(why));
        return kExitDamaged;
    }

    // Two backups that took reports: the balances of their closed periods too.
    if (!live) {
        std::string note;
        compare::CompareClosedPeriodBalances(wxString::FromUTF8(older->Description().manifestPath),
                                             wxString::FromUTF8(newer->Description().manifestPath),
                                             comparison.closingDate, comparison.movedBalances, note);
    }

    const std::string text =
        parsed.Has("json") ? compare::ComparisonJson(comparison) : compare::ComparisonText(comparison);
    if (!WriteOutput(text, parsed.Value("output"), error)) {
        console.Err(error);
        return kExitBackup;
    }
    if (!comparison.AnyChange())
        return kExitOk;
    return comparison.AnyClosedPeriod() ? kExitClosedPeriodChange : kExitDifferences;
}
