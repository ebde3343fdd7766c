#include "cli/CliArgs.h"

#include "cli/CliConsole.h"
#include "cli/CliExit.h"

const OptionSpec kPasswordOptions[2] = {{"password-file", true}, {"password-command", true}};

wxString ParsedArgs::Value(const std::string& name) const
{
    const auto it = values.find(name);
    return it == values.end() ? wxString() : it->second;
}

bool WantsHelp(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        if (arg == "--")
            return false;
        if (arg == "--help" || arg == "-h")
            return true;
    }
    return false;
}

bool ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs, ParsedArgs& out,
               wxString& error)
{
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const wxString shown = wxString::FromUTF8(arg.c_str());
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            out.positional.push_back(shown);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg.compare(0, 2, "--") != 0) {
            error = "unknown option '" + shown + "'";
            return false;
        }
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& candidate : specs) {
            if (name == candidate.name)
                spec = &candidate;
        }
        if (!spec) {
            if (name == "password")
                error = "passwords are never taken from the command line: use --password-file or "
                        "--password-command, or type it when asked";
            else
                error = "unknown option '--" + wxString::FromUTF8(name.c_str()) + "'";
            return false;
        }
        if (out.Has(name)) {
            error = "option '--" + wxString::FromUTF8(name.c_str()) + "' given twice";
            return false;
        }
        if (!spec->takesValue) {
            if (equals != std::string::npos) {
                error = "option '--" + wxString::FromUTF8(name.c_str()) + "' takes no value";
                return false;
            }
            out.flags.insert(name);
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size() && args[i + 1].compare(0, 2, "--") != 0) {
            value = args[++i];
        } else {
            error = "option '--" + wxString::FromUTF8(name.c_str()) + "' needs a value";
            return false;
        }
        if (value.empty()) {
            error = "option '--" + wxString::FromUTF8(name.c_str()) + "' needs a value";
            return false;
        }
        const wxString converted = wxString::FromUTF8(value.c_str());
        if (converted.empty()) {
            error = "the value of option '--" + wxString::FromUTF8(name.c_str()) + "' is not valid UTF-8";
            return false;
        }
        out.values[name] = converted;
    }
    return true;
}

int UsageError(const wxString& command, const wxString& error)
{
    const wxString where = command.empty() ? wxString("quillvault-cli") : "quillvault-cli " + command;
    Console::Get().Err(where + ": " + error + " (see " + where + " --help)");
    return kExitUsage;
}
