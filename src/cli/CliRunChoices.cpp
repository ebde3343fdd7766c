#include "cli/CliRunChoices.h"

#include "backup/WorkerThread.h"

namespace {

const int kMostInFlight = 10;

} // namespace

const OptionSpec kRunChoiceOptions[2] = {{"entities", true}, {"parallel", true}};

bool ParseRunChoices(const ParsedArgs& parsed, RunChoices& choices, wxString& error)
{
    if (parsed.Has("entities") && !ParseEntitySet(parsed.Value("entities"), choices.entities)) {
        error = "--entities takes core or all";
        return false;
    }
    long parallel = choices.parallel;
    if (parsed.Has("parallel") &&
        (!parsed.Value("parallel").ToLong(&parallel) || parallel < 1 || parallel > kMostInFlight)) {
        error = wxString::Format("--parallel takes a number from 1 to %d", kMostInFlight);
        return false;
    }
    choices.parallel = static_cast<int>(parallel);
    return true;
}

void ApplyRunChoices(const RunChoices& choices, WorkerThread& worker)
{
    worker.entities = choices.entities;
    worker.parallel = choices.parallel;
}

wxString DescribeDataReads(int reads)
{
    return wxString::Format("Reads: %d data %s to QuickBooks Online.", reads, reads == 1 ? "request" : "requests");
}
