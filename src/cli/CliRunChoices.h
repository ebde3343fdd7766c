// What both forms of backup (one company, --all) let the user choose about
// the files written (their form, attachments, reports, read-only) and the
// run itself: which entity types, how many requests at once, whether only
// the changes since the last backup.
#pragma once

#include <vector>

#include <wx/string.h>

#include "backup/EntityTypes.h"
#include "cli/CliArgs.h"

class WorkerThread;

struct RunChoices {
    wxString format = "xml"; // xml, json or csv
    bool raw = false;        // the service's answers as they came
    bool attachments = true;
    bool reports = true;
    bool readOnly = false;
    EntitySet entities = EntitySet::All;
    // The service allows ten requests in progress per company.
    int parallel = 10;
    // Only the changes since the newest complete backup.
    bool incremental = false;
    // Incremental runs on top of one full backup before the next is full.
    int maxChain = 30;
};

// `specs` and the options below.
std::vector<OptionSpec> WithRunChoiceOptions(std::vector<OptionSpec> specs);

// False with a one-line `error` for a value the options do not take.
bool ParseRunChoices(const ParsedArgs& parsed, RunChoices& choices, wxString& error);

void ApplyRunChoices(const RunChoices& choices, WorkerThread& worker);

// "Reads: 75 data requests to QuickBooks Online."
wxString DescribeDataReads(int reads);
