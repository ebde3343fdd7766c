// backup --all: every stored company, one after the other or several at once.
// The service's limits are per company, so each company has its own client
// (its own response file, pauses and throttle waits); one that fails does not
// stop the others. The credential file is read once per parallel job and the
// password asked once.
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <wx/filename.h>
#include <wx/log.h>

#include "Common/AppPaths.h"
#include "Common/ProfileLock.h"
#include "Common/gwxFileCommon.h"
#include "QBCommon/Endpoints.h"
#include "QBCommon/QBLockFile.h"
#include "QBCommon/QBOnline.h"
#include "backup/BackupListener.h"
#include "backup/WorkerThread.h"
#include "cli/CliArgs.h"
#include "cli/CliConsole.h"
#include "cli/CliExit.h"
#include "cli/CliInteraction.h"
#include "cli/CliPassword.h"
#include "cli/CliRunChoices.h"
#include "cli/CliRunResult.h"
#include "cli/CliSession.h"
#include "cli/CliSettings.h"
#include "cli/CliSignals.h"
#include "cli/Commands.h"

namespace {

const int kMostJobs = 8;

struct Choices {
    wxString folder;
    RunChoices run;
};

enum class Outcome { NotRun, Complete, Failed, Cancelled };

struct CompanyResult {
    Outcome outcome = Outcome::NotRun;
    int reads = 0;
};

// A company's log entries name the company: with several jobs their lines
// interleave. Passing status lines are left out for the same reason.
class CompanyLog : public ConsoleLog {
public:
    explicit CompanyLog(const wxString& company) : prefix(company + ": ") {}

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        if (level != wxLOG_Status)
            ConsoleLog::DoLogRecord(level, prefix + msg, info);
    }

private:
    wxString prefix;
};

class QuietListener : public BackupListener {
public:
    void SetMessage(wxString) override {}
    bool IsCancelled() override { return CancelRequested(); }
    void QueueWorkerEvent(int) override {}
    void SetManifestPath(const wxString& path) override { manifest = path; }

    wxString manifest;
};

// One job: a credential file object of its own (the service's consent is per
// company; the file object is not shared between threads) and the answers
// for the core's questions.
struct Job {
    CliInteraction interaction;
    QBLockFile ownFile;
    QBLockFile* lockFile = nullptr;
};

Outcome BackUpCompany(Job& job, const wxString& company, const Choices& choices, const wxString& key,
                      const wxString& secret, int& reads)
{
    Console& console = Console::Get();
    QBOnline client;
    client.SetUserInteraction(&job.interaction);
    job.interaction.UseStoredCompany(company);
    if (!client.Connect(job.lockFile, key, secret)) {
        if (CancelRequested())
            return Outcome::Cancelled;
        if (client.RenewalUnstored())
            console.Err(company + ": could not connect.");
        else if (job.interaction.AuthorisationRefused() || client.AuthorisationLost())
            console.Err(company + ": Authentication failed - need to re-Authorise! QuickBooks Online no longer "
                                  "accepts its authorisation: run quillvault-cli authorise.");
        else
            console.Err(company + ": could not connect.");
        return Outcome::Failed;
    }
    WarnIfAccessEndsSoon(client, company);

    QuietListener listener;
    WorkerThread worker(&listener);
    worker.client = &client;
    worker.outputFolder = choices.folder;
    ApplyRunChoices(choices.run, worker);
    const wxString result = worker.RunHere();
    reads = worker.GetDataReads();
    // One line per company, the attachment count and the reads included.
    wxString line = result + " " + DescribeDataReads(reads);
    line.Replace("\n", " ");

    const bool complete = RunResultComplete(result) && worker.GetRunStatus() == RunStatus::Complete;
    const wxString manifest =
        listener.manifest.empty() ? wxString() : " Manifest: " + wxFileName(listener.manifest).GetFullName();
    if (complete) {
        console.Out(company + ": " + line + manifest);
        return Outcome::Complete;
    }
    if (CancelRequested()) {
        console.Err(company + ": Cancelled. " + line + manifest);
        return Outcome::Cancelled;
    }
    console.Err(company + ": failed. " + line + manifest);
    return Outcome::Failed;
}

} // namespace

int RunBackupAll(const CommandArgs& args)
{
    const std::vector<OptionSpec> specs = WithRunChoiceOptions(
        {{"all", false}, {"jobs", true}, {"output", true}, {"quiet", false}, kPasswordOptions[0], kPasswordOptions[1]});
    ParsedArgs parsed;
    wxString error;
    if (!ParseArgs(args, specs, parsed, error))
        return UsageError("backup", error);
    if (!parsed.positional.empty())
        return UsageError("backup", "unexpected argument '" + parsed.positional[0] + "'");
    if (parsed.Has("password-file") && parsed.Has("password-command"))
        return UsageError("backup", "give --password-file or --password-command, not both");
    long jobs = 1;
    if (parsed.Has("jobs") && (!parsed.Value("jobs").ToLong(&jobs) || jobs < 1 || jobs > kMostJobs))
        return UsageError("backup", wxString::Format("--jobs takes a number from 1 to %d", kMostJobs));
    Choices choices;
    if (!ParseRunChoices(parsed, choices.run, error))
        return UsageError("backup", error);

    Console& console = Console::Get();
    console.SetQuiet(parsed.Has("quiet"));

    ProfileLock profileLock;
    if (!profileLock.Acquire("quillvault-cli backup", error)) {
        console.Err(OneLine(error));
        return kExitProfileInUse;
    }

    Session session;
    if (const int loaded = session.LoadStored())
        return loaded;
    const wxArrayString companies = session.LockFile().GetNames();
    if (companies.empty()) {
        console.Err("No company is authorised yet: run quillvault-cli authorise first.");
        return kExitAuthorisation;
    }

    choices.folder = parsed.Has("output") ? parsed.Value("output") : ConfiguredOutputFolder();
    {
        wxFileName name = wxFileName::DirName(choices.folder);
        name.MakeAbsolute();
        choices.folder = name.GetPath();
    }
    wxString why;
    if (!OutputFolderUsable(choices.folder, why)) {
        console.Err(why);
        return kExitBackup;
    }

    const wxString& key = session.ConsumerKey();
    const wxString& secret = session.ConsumerSecret();
    const size_t jobCount = std::min(static_cast<size_t>(jobs), companies.size());
    std::vector<std::unique_ptr<Job>> slots;
    {
        wxString password;
        // Asked once, for the jobs' own credential file objects too.
        int status = ReadCheckedPassword(session.LockFile(), PasswordFrom(parsed), password);
        for (size_t i = 0; status == kExitOk && i < jobCount; ++i) {
            slots.push_back(std::make_unique<Job>());
            Job& job = *slots.back();
            if (i == 0) {
                job.lockFile = &session.LockFile();
            } else {
                job.lockFile = &job.ownFile;
                wxString candidate = password;
                if (!job.ownFile.Load(key) || !job.ownFile.CheckPassword(candidate)) {
                    console.Err("The credential file changed while it was read: try again.");
                    status = kExitCredentialFile;
                }
                WipeString(candidate);
            }
            job.lockFile->SetUserInteraction(&job.interaction);
        }
        WipeString(password);
        if (status != kExitOk)
            return status;
    }
    if (!EnsureFolder(choices.folder)) {
        console.Err("Cannot create the output folder: " + choices.folder);
        return kExitBackup;
    }
    // The transfer library's global set-up happens here, on the main thread,
    // before any job makes a client of its own.
    session.Client();

    // Companies whose stored authorisation is already unusable fail here,
    // without a request.
    std::vector<CompanyResult> results(companies.size());
    std::vector<size_t> runnable;
    for (size_t i = 0; i < companies.size(); ++i) {
        if (session.CheckStoredAuthorisation(companies[i]) == kExitOk)
            runnable.push_back(i);
        else
            results[i].outcome = Outcome::Failed;
    }

    std::atomic<size_t> next{0};
    auto work = [&](Job& job) {
        for (size_t n = next++; n < runnable.size() && !CancelRequested(); n = next++) {
            const size_t index = runnable[n];
            CompanyLog* log = new CompanyLog(companies[index]);
            wxLog* previous = wxLog::SetThreadActiveTarget(log);
            results[index].outcome = BackUpCompany(job, companies[index], choices, key, secret, results[index].reads);
            wxLog::SetThreadActiveTarget(previous);
            delete log;
        }
    };
    std::vector<std::thread> threads;
    for (auto& slot : slots)
        threads.emplace_back(work, std::ref(*slot));
    for (std::thread& thread : threads)
        thread.join();

    int complete = 0;
    int failed = 0;
    int reads = 0;
    for (size_t i = 0; i < companies.size(); ++i) {
        reads += results[i].reads;
        if (results[i].outcome == Outcome::Complete)
            ++complete;
        else if (results[i].outcome == Outcome::Failed)
            ++failed;
        else if (results[i].outcome == Outcome::NotRun)
            console.Err(companies[i] + ": not started (cancelled).");
    }
    const wxString summary = wxString::Format("Backed up %d of %d companies into %s", complete,
                                              static_cast<int>(companies.size()), choices.folder) +
                             "\n" + DescribeDataReads(reads);
    if (CancelRequested()) {
        console.Err("Cancelled. " + summary);
        return kExitCancelled;
    }
    if (failed > 0) {
        console.Err(summary);
        return kExitSomeFailed;
    }
    console.Out(summary);
    return kExitOk;
}
