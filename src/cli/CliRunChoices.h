// What both forms of backup (one company, --all) let the user choose about
// the run itself: which entity types, how many requests at once.
#pragma once

#include <wx/string.h>

#include "backup/EntityTypes.h"
#include "cli/CliArgs.h"

class WorkerThread;

struct RunChoices {
    EntitySet entities = EntitySet::All;
    // The service allows ten requests in progress per company.
    int parallel = 10;
};

extern const OptionSpec kRunChoiceOptions[2];

// False with a one-line `error` for a value the options do not take.
bool ParseRunChoices(const ParsedArgs& parsed, RunChoices& choices, wxString& error);

void ApplyRunChoices(const RunChoices& choices, WorkerThread& worker);

// "Reads: 75 data requests to QuickBooks Online."
wxString DescribeDataReads(int reads);
