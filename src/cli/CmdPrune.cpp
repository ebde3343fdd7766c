// prune: keeps a folder of backups at a sensible size by rules of how many
// recent, daily, weekly, monthly and yearly backups stay.
#include <wx/filename.h>

#include "archive/Retention.h"
#include "cli/CliArgs.h"
#include "cli/CliConsole.h"
#include "cli/CliExit.h"
#include "cli/Commands.h"

namespace {

struct RuleOption {
    const char* name;
    int RetentionRules::*count;
};

const RuleOption kRuleOptions[] = {
    {"keep-last", &RetentionRules::last},     {"keep-daily", &RetentionRules::daily},
    {"keep-weekly", &RetentionRules::weekly}, {"keep-monthly", &RetentionRules::monthly},
    {"keep-yearly", &RetentionRules::yearly},
};

wxString Joined(const std::vector<wxString>& parts)
{
    wxString text;
    for (const wxString& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}

} // namespace

int RunPrune(const CommandArgs& args)
{
    std::vector<OptionSpec> specs = {{"company", true}, {"dry-run", false}, {"yes", false}};
    for (const RuleOption& rule : kRuleOptions)
        specs.push_back({rule.name, true});
    ParsedArgs parsed;
    wxString error;
    if (!ParseArgs(args, specs, parsed, error))
        return UsageError("prune", error);
    if (parsed.positional.size() != 1)
        return UsageError("prune", parsed.positional.empty() ? wxString("name the folder of the backups")
                                                             : "unexpected argument '" + parsed.positional[1] + "'");
    if (parsed.Has("dry-run") == parsed.Has("yes"))
        return UsageError("prune", "give either --dry-run (show what would go) or --yes (remove it)");
    RetentionRules rules;
    for (const RuleOption& rule : kRuleOptions) {
        if (!parsed.Has(rule.name))
            continue;
        long count = -1;
        if (!parsed.Value(rule.name).ToLong(&count) || count < 1 || count > 100000)
            return UsageError("prune", wxString("--") + rule.name + " needs a whole number from 1");
        rules.*rule.count = static_cast<int>(count);
    }
    if (!rules.Any())
        return UsageError("prune", "give at least one --keep-... rule");
    const wxString folder = parsed.positional[0];
    if (!wxFileName::DirExists(folder))
        return UsageError("prune", "no such folder: " + folder);

    Console& console = Console::Get();
    const PrunePlan plan = PlanPrune(folder, rules, parsed.Value("company"));
    if (plan.backups.empty() && plan.unreadable.empty())
        return UsageError("prune", "no backup manifest in " + folder +
                                       (parsed.Has("company") ? " of company " + parsed.Value("company") : ""));
    int removing = 0;
    wxString company;
    for (const PruneDecision& decision : plan.backups) {
        if (decision.manifest.companyID != company) {
            company = decision.manifest.companyID;
            console.Data(wxString::Format("\"%s\" (company ID %s):", decision.manifest.companyName, company));
        }
        const wxString name = wxFileName(decision.manifestPath).GetFullName();
        console.Data(wxString(decision.keep ? "  keep    " : "  remove  ") + name + " (" + Joined(decision.reasons) +
                     ")");
        removing += decision.keep ? 0 : 1;
    }
    for (const wxString& unreadable : plan.unreadable)
        console.Data("  left alone: " + unreadable);
    const int keeping = static_cast<int>(plan.backups.size()) - removing;
    if (parsed.Has("dry-run")) {
        console.Data(wxString::Format("Would keep %d and remove %d backups (nothing was changed).", keeping, removing));
        return kExitOk;
    }
    std::vector<wxString> errors;
    const bool ok = ApplyPrune(folder, plan, errors);
    for (const wxString& line : errors)
        console.Err("quillvault-cli prune: " + line);
    if (!ok)
        return kExitBackup;
    console.Data(
        wxString::Format("Kept %d and removed %d backups; the prune log is in the folder.", keeping, removing));
    return kExitOk;
}
