// The balances of the closed periods, compared between two backups from
// their general ledger snapshots: for every closed fiscal period (each fiscal
// year up to the closing date, the last one ending on it), what each account
// was posted. A period whose postings moved was changed after it was closed.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

namespace compare {

struct MovedBalance {
    // The closed period, "YYYY-MM-DD".
    std::string periodStart;
    std::string periodEnd;
    std::string account; // as the ledger names it
    std::string accountId;
    // What the account was posted in the period, in each backup ("1200.00").
    std::string older;
    std::string newer;
};

// Compares the general ledgers of the backups with the manifests at the two
// paths up to `closingDate`. False, with a one-line `note`, when either holds
// no general ledger in JSON or XML or one cannot be read; `moved` is sorted by
// period, then account.
bool CompareClosedPeriodBalances(const wxString& olderManifest, const wxString& newerManifest,
                                 const std::string& closingDate, std::vector<MovedBalance>& moved, std::string& note);

} // namespace compare
