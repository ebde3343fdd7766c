// restore: puts records of a backup back into the company (or into another,
// empty one), after showing the plan; --resume finishes a restore that was
// stopped, from its journal.
#include <algorithm>
#include <cstdio>
#include <memory>

#include <wx/datetime.h>

#include "Common/FileBytes.h"
#include "QBCommon/QBOnline.h"
#include "QBCommon/QBWriter.h"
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
#include "restore/BackupAttachments.h"
#include "restore/RestoreApply.h"
#include "restore/RestoreJournal.h"
#include "restore/RestorePlanner.h"

namespace {

const char* const kCommand = "restore";

wxString Wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

// "--entity NAME" and the "--id ID" that follow it may each be given more
// than once, which the common parser refuses for an option: taken out first.
bool TakeSelection(CommandArgs& args, restore::PlanOptions& options, wxString& error)
{
    CommandArgs rest;
    std::string entity;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            rest.insert(rest.end(), args.begin() + i, args.end());
            break;
        }
        std::string name, value;
        for (const char* option : {"entity", "id"}) {
            const std::string flag = std::string("--") + option;
            if (arg == flag) {
                if (i + 1 >= args.size()) {
                    error = flag + " needs a value";
                    return false;
                }
                name = option;
                value = args[++i];
            } else if (arg.rfind(flag + "=", 0) == 0) {
                name = option;
                value = arg.substr(flag.size() + 1);
            }
        }
        if (name.empty()) {
            rest.push_back(arg);
        } else if (name == "entity") {
            if (std::none_of(std::begin(kEntityNames), std::end(kEntityNames),
                             [&](const char* known) { return value == known; })) {
                error = "unknown entity type '" + Wx(value) + "' (for example Invoice, Customer, Item)";
                return false;
            }
            entity = value;
            if (std::find(options.entities.begin(), options.entities.end(), entity) == options.entities.end())
                options.entities.push_back(entity);
        } else {
            if (entity.empty()) {
                error = "--id " + Wx(value) + " must follow the --entity it belongs to";
                return false;
            }
            options.ids[entity].insert(value);
        }
    }
    args = rest;
    return true;
}

bool ValidDate(const wxString& text)
{
    wxDateTime date;
    wxString::const_iterator end;
    return text.length() == 10 && date.ParseFormat(text, "%Y-%m-%d", &end) && end == text.end();
}

// The stored company whose company ID is `id`, or the one named `id`.
int FindStoredCompany(Session& session, const wxString& id, wxString& chosen)
{
    QBLockFile& file = session.LockFile();
    for (const wxString& name : file.GetNames())
        if (file.StoredCompanyId(name) == id) {
            chosen = name;
            return kExitOk;
        }
    for (const wxString& name : file.GetNames())
        if (name == id) {
            chosen = name;
            return kExitOk;
        }
    Console::Get().Err("No stored company has the company ID " + id +
                       ": authorise it first with quillvault-cli authorise.");
    return kExitUsage;
}

// Opens the credential file and connects to the company with ID `realm`.
int Connect(Session& session, const ParsedArgs& parsed, const wxString& realm)
{
    Console& console = Console::Get();
    if (const int loaded = session.LoadStored())
        return loaded;
    int status = session.Unlock(PasswordFrom(parsed));
    wxString company;
    if (status == kExitOk)
        status = FindStoredCompany(session, realm, company);
    if (status == kExitOk)
        status = session.CheckStoredAuthorisation(company);
    if (status == kExitOk)
        status = session.ConnectStored(company);
    if (status != kExitOk)
        return status;
    if (session.Client().GetRealmID() != realm) {
        console.Err(
            wxString::Format("\"%s\" is company ID %s, not %s.", company, session.Client().GetRealmID(), realm));
        return kExitUsage;
    }
    console.EndTransient();
    return kExitOk;
}

void Print(const std::string& text)
{
    Console::Get().EndTransient();
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (!text.empty() && text.back() != '\n')
        std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Carries out `plan` through `journal` and prints the report.
int Apply(QBOnline& client, const restore::RestorePlan& plan, restore::RestoreJournal& journal, bool json)
{
    Console& console = Console::Get();
    console.Err("Restore journal: " + journal.Path());
    QBWriter writer(client, &journal, [] { return CancelRequested(); });
    client.GetTransfer().SetCancelCheck([] { return CancelRequested(); });
    restore::ApplyHooks hooks;
    hooks.cancelled = [] { return CancelRequested(); };
    hooks.readFile = [](const std::string& path, std::string& bytes) { return ReadFileBytes(Wx(path), bytes); };
    hooks.progress = [&console](size_t done, size_t total, const std::string& what) {
        if (!what.empty())
            console.Status(wxString::Format("Restoring %s (%zu of %zu)...", Wx(what), done + 1, total));
    };
    const restore::RestoreReport report = restore::ApplyPlan(plan, journal, writer, hooks);
    client.GetTransfer().SetCancelCheck(nullptr);
    console.Status(wxString());
    Print(json ? restore::ReportJson(report) : restore::ReportText(report));
    if (report.stopped) {
        console.Err("Not finished: quillvault-cli restore --resume \"" + journal.Path() + "\" goes on from here.");
        if (CancelRequested())
            return kExitCancelled;
        if (client.AuthorisationLost())
            return kExitAuthorisation;
        return journal.Healthy() ? kExitServiceTrouble : kExitBackup;
    }
    return report.Complete() ? kExitOk : kExitRestorePartial;
}

int Resume(const ParsedArgs& parsed)
{
    Console& console = Console::Get();
    const wxString path = parsed.Value("resume");
    restore::RestoreJournal journal;
    restore::RestorePlan plan;
    std::string error;
    switch (journal.Open(path, plan, error)) {
    case restore::RestoreJournal::OpenResult::Opened:
        break;
    case restore::RestoreJournal::OpenResult::NotAJournal:
        return UsageError(kCommand, Wx(error));
    case restore::RestoreJournal::OpenResult::Unwritable:
        console.Err(Wx(error));
        return kExitBackup;
    }
    Session session;
    const int status = Connect(session, parsed, Wx(plan.target));
    if (status != kExitOk)
        return status;
    return Apply(session.Client(), plan, journal, parsed.Has("json"));
}

} // namespace

int RunRestore(const CommandArgs& arguments)
{
    CommandArgs args = arguments;
    restore::PlanOptions options;
    wxString error;
    if (!TakeSelection(args, options, error))
        return UsageError(kCommand, error);
    const std::vector<OptionSpec> specs = {
        {"plan", false},         {"apply", false},     {"json", false},         {"resume", true},
        {"changed-since", true}, {"to-company", true}, {"remove-added", false}, {"allow-closed-period", false},
        {"force", false},        {"quiet", false},     kPasswordOptions[0],     kPasswordOptions[1]};
    ParsedArgs parsed;
    if (!ParseArgs(args, specs, parsed, error))
        return UsageError(kCommand, error);
    if (parsed.Has("password-file") && parsed.Has("password-command"))
        return UsageError(kCommand, "give --password-file or --password-command, not both");
    Console& console = Console::Get();
    // JSON on standard output is for a program to read: nothing else goes there.
    console.SetQuiet(parsed.Has("quiet") || parsed.Has("json"));

    if (parsed.Has("resume")) {
        for (const char* other :
             {"plan", "apply", "changed-since", "to-company", "remove-added", "allow-closed-period", "force"})
            if (parsed.Has(other))
                return UsageError(kCommand, wxString("--resume takes the plan from the journal: --") + other +
                                                " does not go with it");
        if (!options.entities.empty() || !parsed.positional.empty())
            return UsageError(kCommand, "--resume takes the plan from the journal: give the journal only");
        return Resume(parsed);
    }
    if (parsed.Has("plan") == parsed.Has("apply"))
        return UsageError(kCommand, "give --plan to see what would be done, or --apply to do it");
    if (parsed.positional.empty() || parsed.positional.size() > 2)
        return UsageError(kCommand, "give the backup: its manifest, or its folder and time stamp");
    options.changedSince = std::string(parsed.Value("changed-since").utf8_str());
    if (parsed.Has("changed-since") && !ValidDate(parsed.Value("changed-since")))
        return UsageError(kCommand, "--changed-since wants a date as YYYY-MM-DD");
    options.otherCompany = parsed.Has("to-company");
    if (options.otherCompany && parsed.Has("remove-added"))
        return UsageError(kCommand, "--remove-added goes with a restore into the backed-up company only");
    options.removeAdded = parsed.Has("remove-added");
    options.allowClosedPeriod = parsed.Has("allow-closed-period");
    options.force = parsed.Has("force");

    const wxString stamp = parsed.positional.size() > 1 ? parsed.positional[1] : wxString();
    std::unique_ptr<archive::RecordSource> backup;
    int status = OpenBackupFor(kCommand, parsed.positional[0], stamp, options.force,
                               "Nothing restored: only a complete backup is restored unless --force is given.", backup);
    if (status != kExitOk)
        return status;
    const archive::SourceDescription& from = backup->Description();
    const wxString realm = options.otherCompany ? parsed.Value("to-company") : Wx(from.companyID);
    if (options.otherCompany && realm == Wx(from.companyID))
        return UsageError(kCommand, "--to-company names the backed-up company itself: leave it out for that");

    Session session;
    status = Connect(session, parsed, realm);
    if (status != kExitOk)
        return status;
    QBOnline& client = session.Client();
    options.target = std::string(client.GetRealmID().utf8_str());
    options.attachmentFile = restore::BackupAttachmentFiles(from.manifestPath);

    archive::LiveSource now;
    {
        ProgressDisplay progress(now.Folder(), SafeFileNamePart(client.GetCompanyName()), "json");
        progress.Start();
        std::string why;
        const archive::LiveSource::Outcome outcome = now.Read(client, &progress, {}, why);
        progress.Finish();
        if (outcome == archive::LiveSource::Outcome::Cancelled || CancelRequested()) {
            console.Err("Cancelled: nothing was written.");
            return kExitCancelled;
        }
        if (outcome == archive::LiveSource::Outcome::Failed) {
            console.Err("The company could not be read: " + Wx(why));
            if (client.AuthorisationLost())
                return kExitAuthorisation;
            return client.ServiceTrouble() ? kExitServiceTrouble : kExitBackup;
        }
    }

    restore::RestorePlan plan;
    std::string why;
    const restore::PlanResult planned = restore::BuildPlan(*backup, now.Records(), options, plan, why);
    if (planned == restore::PlanResult::Refused) {
        console.Err("Nothing restored: " + Wx(why) + ".");
        return kExitUsage;
    }
    if (planned == restore::PlanResult::Failed) {
        console.Err("The plan could not be made: " + Wx(why));
        return kExitDamaged;
    }
    const bool json = parsed.Has("json");
    if (parsed.Has("plan") || !json)
        Print(json ? restore::PlanJson(plan, false) : restore::PlanText(plan));
    if (parsed.Has("plan"))
        return kExitOk;
    if (CancelRequested()) {
        console.Err("Cancelled: nothing was written.");
        return kExitCancelled;
    }

    restore::RestoreJournal journal;
    const wxString journalPath =
        restore::RestoreJournal::PathFor(Wx(from.manifestPath), wxDateTime::Now().Format("%Y-%m-%d-%H%M%S"));
    if (!journal.Create(journalPath, plan, why)) {
        console.Err("Nothing restored: " + Wx(why));
        return kExitBackup;
    }
    return Apply(client, plan, journal, json);
}
