// Options of one subcommand: "--name value", "--name=value" and flags; "--"
// ends the options.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <wx/string.h>

struct OptionSpec {
    const char* name; // without the leading "--"
    bool takesValue;
};

class ParsedArgs {
public:
    bool Has(const std::string& name) const { return flags.count(name) || values.count(name); }
    wxString Value(const std::string& name) const;

    std::map<std::string, wxString> values;
    std::set<std::string> flags;
    std::vector<wxString> positional;
};

// False with a one-line `error` for an unknown option, a missing value or an
// option given twice. Arguments are UTF-8.
bool ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs, ParsedArgs& out,
               wxString& error);

// "--help" or "-h" before any "--".
bool WantsHelp(const std::vector<std::string>& args);

// Prints "quillvault-cli COMMAND: ERROR (see quillvault-cli COMMAND --help)"
// on standard error and returns the usage exit status.
int UsageError(const wxString& command, const wxString& error);

// The options every command that opens the credential file takes.
extern const OptionSpec kPasswordOptions[2];
