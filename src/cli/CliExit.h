// Exit statuses of quillvault-cli. Scripts and schedulers rely on them, so
// they never change meaning; docs/cli.md and every --help page list them.
#pragma once

enum CliExitStatus {
    kExitOk = 0,                  // every expected file was written / the command did its job
    kExitStartFailure = 1,        // the program itself could not start
    kExitUsage = 2,               // bad command line: unknown option, missing value, unknown company...
    kExitPassword = 3,            // no usable password, a wrong one, or a refused password file
    kExitAuthorisation = 4,       // a person must authorise again: no, expired or refused authorisation
    kExitBackup = 5,              // the backup or conversion failed, or the output cannot be written
    kExitCancelled = 6,           // stopped by Ctrl+C (SIGINT) or SIGTERM
    kExitProfileInUse = 7,        // another backup of the same profile is running
    kExitCredentialFile = 8,      // the credential file exists but cannot be read, or cannot be written
    kExitSomeFailed = 9,          // backup --all: the backup of at least one company did not complete
    kExitIncomplete = 10,         // verify: a run ended early (cancelled or failed); its files are intact
    kExitDamaged = 11,            // verify: a file is missing, changed or not listed, or a manifest is unreadable
    kExitServiceTrouble = 12,     // the service could not be reached or answered badly; try later
    kExitDifferences = 13,        // diff: the two sides differ
    kExitClosedPeriodChange = 14, // diff: among the differences, a change in a closed period
    kExitRestorePartial = 15,     // restore: some records failed or conflicted; the rest was done
    kExitBooksDoNotBalance = 16,  // verify: a backup's reports fail the books checks
};
