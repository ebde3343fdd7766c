// The step of an incremental run that spares the types outside the change
// feed a fetch: each type's records changed since the base and its records in
// all, counted in batch requests. A type with none changed (no change, no new
// record) and as many records as its chain holds (no deletion) is the chain's.
#include <algorithm>

#include <wx/log.h>

#include "Common/FileBytes.h"
#include "QBCommon/QBOnline.h"
#include "backup/BackupQuery.h"
#include "backup/BaseChain.h"
#include "backup/BatchCounts.h"
#include "backup/ChangeFeed.h"
#include "backup/WorkerThread.h"

bool WorkerThread::UnchangedTypesStep(const std::vector<wxString>& types, long long since, const wxString& basePath,
                                      std::vector<wxString>& unchanged, int saved)
{
    unchanged.clear();
    std::vector<BaseChainLink> chain;
    wxString why;
    if (!ReadBaseChain(basePath, chain, why)) {
        wxLogError("The backup this run builds on cannot be read: %s", why);
        return false;
    }
    struct Asked {
        wxString type;
        int held = -1;
    };
    std::vector<Asked> asked;
    for (const wxString& type : types)
        if (HowChangesAreFetched(type) == ChangeFetch::Counted)
            if (const int held = ChainRecordCount(chain, type); held >= 0)
                asked.push_back({type, held});

    const wxString sinceText = IsoTimeUtc(since);
    const size_t perBatch = kBatchItemLimit / 2;
    for (size_t first = 0; first < asked.size(); first += perBatch) {
        if (StopRequested())
            return false;
        const size_t end = std::min(asked.size(), first + perBatch);
        std::vector<wxString> queries;
        for (size_t i = first; i < end; ++i) {
            queries.push_back(BackupCountText(asked[i].type, sinceText));
            queries.push_back(BackupCountText(asked[i].type));
        }
        message = "Counting the changes of the other records...";
        SendProgress(saved);
        if (parallel <= 1)
            PagePause();
        const std::string body = BatchQueriesJson(queries);
        if (!RequestWithRetry([&] { return client->GetBatchToFile(body); }, saved))
            return false;
        std::string text, error;
        std::vector<int> counts;
        if (!ReadFileBytes(client->GetResponseFilePath(), text) ||
            !ReadBatchCounts(text, queries.size(), counts, error)) {
            wxLogError("The counts QuickBooks Online sent could not be read: %s", error);
            return false;
        }
        // A count the service did not give leaves its type to be fetched.
        for (size_t i = first; i < end; ++i) {
            const int changed = counts[2 * (i - first)];
            const int total = counts[2 * (i - first) + 1];
            if (changed == 0 && total == asked[i].held)
                unchanged.push_back(asked[i].type);
        }
    }
    if (!unchanged.empty()) {
        wxString names;
        for (const wxString& type : unchanged)
            names += (names.empty() ? "" : ", ") + type;
        wxLogVerbose("Unchanged since the backup this run builds on: %s.", names);
    }
    return true;
}
