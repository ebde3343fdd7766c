// quillvault-cli: the desktop program's backup, authorisation and conversion
// on the command line, for schedulers and machines without a display.
#include <clocale>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/init.h>
#include <wx/log.h>

#include "Common/AppPaths.h"
#include "cli/CliArgs.h"
#include "cli/CliConsole.h"
#include "cli/CliExit.h"
#include "cli/CliHelp.h"
#include "cli/CliSignals.h"
#include "cli/Commands.h"

namespace {

class CliTraits : public wxConsoleAppTraits {
public:
    // The same folders as the desktop program.
    wxStandardPaths& GetStandardPaths() override
    {
        static AppStandardPaths paths;
        return paths;
    }
};

class CliApp : public wxAppConsole {
public:
    wxAppTraits* CreateTraits() override { return new CliTraits; }
};

struct Command {
    const char* name;
    int (*run)(const CommandArgs&);
};

const Command kCommands[] = {
    {"backup", RunBackup},
    {"companies", RunCompanies},
    {"authorise", RunAuthorise},
    {"extend", RunExtend},
    {"deauthorise", RunDeauthorise},
    {"convert", RunConvert},
    {"new-password", RunNewPassword},
    {"verify", RunVerify},
    {"diff", RunDiff},
    {"restore", RunRestore},
    {"prune", RunPrune},
    {"export", RunExport},
};

const Command* FindCommand(const std::string& name)
{
    for (const Command& command : kCommands) {
        if (name == command.name)
            return &command;
    }
    return nullptr;
}

int RunWithToolkit(const char* programName, const Command& command, const CommandArgs& args)
{
    wxApp::SetInstance(new CliApp);
    // The toolkit gets no arguments of ours to interpret.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {const_cast<char*>(programName), nullptr};
    if (!wxEntryStart(toolkitArgc, toolkitArgv)) {
        Console::Get().Err("quillvault-cli: the toolkit could not be initialised.");
        return kExitStartFailure;
    }
    wxTheApp->SetAppName("Quillvault");
    wxTheApp->SetAppDisplayName("Quillvault");
    wxTheApp->SetVendorName("Tessaly Software");
    wxTheApp->SetVendorDisplayName("Tessaly Software");
    // As in the desktop program's release build: toolkit assertions are ignored.
    wxSetAssertHandler(nullptr);
    delete wxLog::SetActiveTarget(new ConsoleLog);
    wxLog::SetLogLevel(wxLOG_Info);
    wxLog::SetVerbose(false);

    const int status = command.run(args);

    Console::Get().EndTransient();
    delete wxLog::SetActiveTarget(nullptr);
    wxEntryCleanup();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    InstallCancelHandlers();
    Console& console = Console::Get();

    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        console.Err("Usage: quillvault-cli COMMAND [OPTIONS]; see quillvault-cli --help");
        return kExitUsage;
    }
    const std::string& first = args[0];
    if (first == "--version") {
        console.Data(kCliVersionText);
        return kExitOk;
    }
    if (first == "--help" || first == "-h") {
        console.Data(HelpText(wxString()));
        return kExitOk;
    }
    if (first == "help") {
        const wxString topic = args.size() > 1 ? wxString::FromUTF8(args[1].c_str()) : wxString();
        const wxString text = HelpText(topic);
        if (text.empty())
            return UsageError(wxString(), "unknown command '" + topic + "'");
        console.Data(text);
        return kExitOk;
    }
    if (first[0] == '-')
        return UsageError(wxString(), "unknown option '" + wxString::FromUTF8(first.c_str()) + "'");
    const Command* command = FindCommand(first);
    if (!command)
        return UsageError(wxString(), "unknown command '" + wxString::FromUTF8(first.c_str()) + "'");

    const CommandArgs rest(args.begin() + 1, args.end());
    if (WantsHelp(rest)) {
        console.Data(HelpText(command->name));
        return kExitOk;
    }
    return RunWithToolkit(argv[0], *command, rest);
}
