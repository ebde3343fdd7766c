#include <memory>

#include <wx/filename.h>

#include "Common/AppPaths.h"
#include "Common/ProfileLock.h"
#include "backup/RunTimings.h"
#include "backup/WorkerThread.h"
#include "cli/CliArgs.h"
#include "cli/CliConsole.h"
#include "cli/CliExit.h"
#include "cli/CliProgress.h"
#include "cli/CliRunChoices.h"
#include "cli/CliRunResult.h"
#include "cli/CliSession.h"
#include "cli/CliSettings.h"
#include "cli/CliSignals.h"
#include "cli/Commands.h"

int RunBackup(const CommandArgs& args)
{
    for (const std::string& arg : args) {
        if (arg == "--")
            break;
        if (arg == "--all")
            return RunBackupAll(args);
    }
    const std::vector<OptionSpec> specs = WithRunChoiceOptions(
        {{"company", true}, {"output", true}, {"quiet", false}, kPasswordOptions[0], kPasswordOptions[1]});
    ParsedArgs parsed;
    wxString error;
    if (!ParseArgs(args, specs, parsed, error))
        return UsageError("backup", error);
    if (!parsed.positional.empty())
        return UsageError("backup", "unexpected argument '" + parsed.positional[0] + "'");
    if (parsed.Has("password-file") && parsed.Has("password-command"))
        return UsageError("backup", "give --password-file or --password-command, not both");
    RunChoices runChoices;
    if (!ParseRunChoices(parsed, runChoices, error))
        return UsageError("backup", error);

    Console& console = Console::Get();
    console.SetQuiet(parsed.Has("quiet"));

    // One backup of a profile at a time: a second one would share its
    // response and credential files.
    ProfileLock profileLock;
    if (!profileLock.Acquire("quillvault-cli backup", error)) {
        console.Err(OneLine(error));
        return kExitProfileInUse;
    }

    Session session;
    if (const int loaded = session.LoadStored())
        return loaded;
    wxString company;
    int status = session.ResolveCompany("backup", parsed.Value("company"), company);
    if (status != kExitOk)
        return status;

    wxString folder = parsed.Has("output") ? parsed.Value("output") : ConfiguredOutputFolder();
    {
        wxFileName name = wxFileName::DirName(folder);
        name.MakeAbsolute();
        folder = name.GetPath();
    }
    wxString why;
    if (!OutputFolderUsable(folder, why)) {
        console.Err(why);
        return kExitBackup;
    }

    status = session.Unlock(PasswordFrom(parsed));
    if (status == kExitOk)
        status = session.CheckStoredAuthorisation(company);
    if (status == kExitOk)
        status = session.ConnectStored(company);
    if (status != kExitOk)
        return status;

    QBOnline& client = session.Client();
    console.EndTransient();
    if (CancelRequested()) {
        console.Err("Cancelled: nothing was written.");
        return kExitCancelled;
    }
    WarnIfAccessEndsSoon(client, client.GetCompanyName());

    if (!EnsureFolder(folder)) {
        console.Err("Cannot create the output folder: " + folder);
        return kExitBackup;
    }

    ProgressDisplay progress(folder, SafeFileNamePart(client.GetCompanyName()), runChoices.format);
    auto worker = std::make_unique<WorkerThread>(&progress);
    worker->client = &client;
    worker->outputFolder = folder;
    ApplyRunChoices(runChoices, *worker);

    progress.Start();
    const wxString result = worker->RunHere();
    progress.Finish();

    const wxString manifest = worker->GetManifestPath();
    const wxString times = DescribeRunTimes(worker->GetRunTimes()) + "\n" + DescribeDataReads(worker->GetDataReads());
    if (!worker->GetFullReason().empty())
        console.Out("Backed up in full, not incrementally: " + worker->GetFullReason());
    if (RunResultComplete(result) && worker->GetRunStatus() == RunStatus::Complete) {
        console.Out(result);
        console.Out("Output folder: " + folder);
        console.Out("Manifest: " + wxFileName(manifest).GetFullName());
        console.Out(times);
        // The run used a renewal that is neither in the credential file nor
        // beside it (the core has said so): the file needs seeing to now.
        return client.RenewalUnstored() ? kExitCredentialFile : kExitOk;
    }
    if (!manifest.empty())
        console.Err("Manifest of what was written: " + wxFileName(manifest).GetFullName());
    if (CancelRequested()) {
        console.Err("Cancelled. " + result);
        console.Out(times);
        return kExitCancelled;
    }
    console.Err(result);
    console.Out(times);
    if (client.RenewalUnstored())
        return kExitCredentialFile;
    if (client.ServiceTrouble())
        return kExitServiceTrouble;
    if (client.AuthorisationLost()) {
        console.Err(wxString::Format("Authentication expired - need to re-Authorise! QuickBooks Online no longer "
                                     "accepts the authorisation of \"%s\": run quillvault-cli authorise.",
                                     company));
        return kExitAuthorisation;
    }
    return kExitBackup;
}
