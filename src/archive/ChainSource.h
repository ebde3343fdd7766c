// The records of the company at the time of an incremental backup: its full
// backup's, with each later run's changed and created records and deletions
// applied in order, down the chain of bases.
#pragma once

#include "archive/BackupSource.h"

namespace archive {

// Opens the chain that ends in the incremental run `manifestPath`; every
// run of it is checked as `verify` checks it. `force` reads a damaged or
// incomplete chain all the same, as far as it goes.
OpenResult OpenChain(const wxString& manifestPath, bool force);

} // namespace archive
