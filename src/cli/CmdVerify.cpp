// verify: checks backup runs against their manifests, offline and without the
// password.
#include <wx/filename.h>

#include "archive/SealedExport.h"
#include "backup/ManifestVerify.h"
#include "cli/CliArgs.h"
#include "cli/CliConsole.h"
#include "cli/CliExit.h"
#include "cli/CliSettings.h"
#include "cli/CmdVerifyChain.h"
#include "cli/Commands.h"

namespace {

// A run that was killed (or is still writing) has no manifest to check its
// files against: it is no complete backup.
void Report(const RunWithoutManifest& run, Console& console)
{
    console.Data(wxString::Format("incomplete: %s is missing (the run was cut short and left %d %s)", run.manifestName,
                                  run.files, run.files == 1 ? "file" : "files"));
    for (const wxString& name : run.temporaryFiles)
        console.Data("  temporary file left over: " + name);
}

} // namespace

int RunVerify(const CommandArgs& args)
{
    const std::vector<OptionSpec> specs = {{"quiet", false}, {"chain", false}, {"company", true}};
    ParsedArgs parsed;
    wxString error;
    if (!ParseArgs(args, specs, parsed, error))
        return UsageError("verify", error);
    if (parsed.positional.size() > 1)
        return UsageError("verify", "unexpected argument '" + parsed.positional[1] + "'");
    const bool quiet = parsed.Has("quiet");
    const bool chain = parsed.Has("chain");
    if (parsed.Has("company") && !chain)
        return UsageError("verify", "--company goes with --chain");
    Console& console = Console::Get();

    const wxString target = parsed.positional.empty() ? ConfiguredOutputFolder() : parsed.positional[0];
    std::vector<wxString> manifests;
    std::vector<RunWithoutManifest> cutShort;
    if (wxFileName::DirExists(target)) {
        manifests = FindManifests(target);
        cutShort = FindRunsWithoutManifest(target);
        if (manifests.empty() && cutShort.empty())
            return UsageError("verify", "no backup manifest in " + target);
    } else if (chain) {
        return UsageError("verify", "--chain checks a folder: " + target);
    } else if (wxFileName::Exists(target, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW)) {
        // Whatever is there in a manifest's place (a FIFO, a link to a
        // device) is checked as one, and found to be none.
        manifests.push_back(target);
    } else {
        return UsageError("verify", "no such folder or file: " + target);
    }

    RunOutcome worst = RunOutcome::Complete;
    int complete = 0;
    KnownOutcomes known;
    for (const wxString& path : manifests) {
        RunCheck check = IsZipFile(path) ? VerifyExport(path) : VerifyRun(path);
        // An incremental backup is only as whole as the backups it builds on.
        if (!IsZipFile(path))
            VerifyBaseChain(check, known);
        worst = std::max(worst, check.outcome);
        if (check.outcome == RunOutcome::Complete)
            ++complete;
        if (quiet && check.outcome == RunOutcome::Complete)
            continue;
        console.Data(DescribeRunCheck(check));
        for (const wxString& problem : check.problems)
            console.Data("  " + problem);
        for (const wxString& problem : check.booksProblems)
            console.Data("  " + problem);
        for (const wxString& entity : check.shortEntities)
            console.Data("  " + entity);
    }
    for (const RunWithoutManifest& run : cutShort) {
        worst = std::max(worst, RunOutcome::Incomplete);
        Report(run, console);
    }
    if (chain && !ReportChains(target, parsed.Value("company"), quiet))
        worst = RunOutcome::Damaged;
    const int runs = static_cast<int>(manifests.size() + cutShort.size());
    if (runs > 1 && !quiet)
        console.Data(wxString::Format("%d of %d runs complete.", complete, runs));

    switch (worst) {
    case RunOutcome::Complete:
        return kExitOk;
    case RunOutcome::Incomplete:
        return kExitIncomplete;
    case RunOutcome::BooksDoNotBalance:
        return kExitBooksDoNotBalance;
    case RunOutcome::Damaged:
        break;
    }
    return kExitDamaged;
}
