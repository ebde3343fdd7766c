#include "cli/CliRunChoices.h"

#include "backup/WorkerThread.h"
#include "cli/CliSettings.h"

namespace {

const int kMostInFlight = 10;

} // namespace

std::vector<OptionSpec> WithRunChoiceOptions(std::vector<OptionSpec> specs)
{
    specs.insert(specs.end(), {{"format", true},
                               {"raw", false},
                               {"no-attachments", false},
                               {"no-reports", false},
                               {"read-only", false},
                               {"entities", true},
                               {"parallel", true},
                               {"incremental", false},
                               {"max-chain", true}});
    return specs;
}

bool ParseRunChoices(const ParsedArgs& parsed, RunChoices& choices, wxString& error)
{
    if (parsed.Has("format"))
        choices.format = parsed.Value("format");
    if (choices.format != "xml" && choices.format != "json" && choices.format != "csv") {
        error = "unknown format '" + choices.format + "' (xml, json or csv)";
        return false;
    }
    choices.raw = parsed.Has("raw");
    if (choices.raw && choices.format == "csv") {
        error = "--raw applies to xml and json only";
        return false;
    }
    choices.attachments = !parsed.Has("no-attachments");
    choices.reports = !parsed.Has("no-reports");
    choices.readOnly = parsed.Has("read-only");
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
    choices.incremental = parsed.Has("incremental");
    long maxChain = ConfiguredMaxChain();
    if (parsed.Has("max-chain") && (!parsed.Value("max-chain").ToLong(&maxChain) || maxChain < 0 || maxChain > 1000)) {
        error = "--max-chain takes a number from 0 to 1000";
        return false;
    }
    if (parsed.Has("max-chain") && !choices.incremental) {
        error = "--max-chain goes with --incremental";
        return false;
    }
    choices.maxChain = static_cast<int>(maxChain);
    return true;
}

void ApplyRunChoices(const RunChoices& choices, WorkerThread& worker)
{
    worker.saveXML = choices.format == "xml";
    worker.saveJSON = choices.format == "json";
    worker.saveCSV = choices.format == "csv";
    worker.structuredXML = !choices.raw;
    worker.structuredJSON = !choices.raw;
    worker.saveAttachments = choices.attachments;
    worker.saveReports = choices.reports;
    worker.readOnlyFiles = choices.readOnly;
    worker.entities = choices.entities;
    worker.parallel = choices.parallel;
    worker.incremental = choices.incremental;
    worker.maxChain = choices.maxChain;
}

wxString DescribeDataReads(int reads)
{
    return wxString::Format("Reads: %d data %s to QuickBooks Online.", reads, reads == 1 ? "request" : "requests");
}
