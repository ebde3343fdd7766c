// What both forms of backup (one company, --all) let the user choose about
// the run itself: which entity types, how many requests at once, whether
// only the changes since the last backup.
#pragma once

#include <wx/string.h>

#include "backup/EntityTypes.h"
#include "cli/CliArgs.h"

class WorkerThread;

struct RunChoices {
    EntitySet entities = EntitySet::All;
    // The service allows ten requests in progress per company.
    int parallel = 10;
    // Only the changes since the newest complete backup.
    bool incremental = false;
    // Incremental runs on top of one full backup before the next is full.
    int maxChain = 30;
};

extern const OptionSpec kRunChoiceOptions[4];

// False with a one-line `error` for a value the options do not take.
bool ParseRunChoices(const ParsedArgs& parsed, RunChoices& choices, wxString& error);

void ApplyRunChoices(const RunChoices& choices, WorkerThread& worker);

// "Reads: 75 data requests to QuickBooks Online."
wxString DescribeDataReads(int reads);
