// verify --chain: every backup of a folder and the links between them.
#include "archive/ManifestChain.h"
#include "cli/CliConsole.h"
#include "cli/CmdVerifyChain.h"

bool ReportChains(const wxString& folder, const wxString& companyID, bool quiet)
{
    Console& console = Console::Get();
    bool intact = true;
    for (const ChainReport& chain : CheckChains(folder, companyID)) {
        intact = intact && chain.Intact();
        if (quiet && chain.Intact())
            continue;
        console.Data(wxString::Format("chain of \"%s\" (company ID %s): %s, %d %s", chain.companyName, chain.companyID,
                                      chain.Intact() ? "intact" : "broken", static_cast<int>(chain.backups.size()),
                                      chain.backups.size() == 1 ? "backup" : "backups"));
        for (const wxString& problem : chain.problems)
            console.Data("  " + problem);
        for (const wxString& note : chain.notes)
            console.Data("  " + note);
    }
    return intact;
}
