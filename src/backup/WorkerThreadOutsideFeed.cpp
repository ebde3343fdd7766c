// The types outside the change feed in an incremental run, asked about in
// batch requests while the feed is asked: of each type whose queries take
// MetaData.LastUpdatedTime, its records changed since the base and its
// records in all (one with none changed or created, and as many as its chain
// holds, so none deleted, is the chain's and is not fetched); of the others,
// their first page, which is all of a type that fits in one.
#include <algorithm>

#include <wx/log.h>

#include "Common/FileBytes.h"
#include "QBCommon/QBOnline.h"
#include "backup/BackupQuery.h"
#include "backup/BaseChain.h"
#include "backup/BatchCounts.h"
#include "backup/ChangeFeed.h"
#include "backup/PageFetcher.h"
#include "backup/WorkerThread.h"

namespace {

const int kPageSize = 1000;

struct TypeAnswers {
    wxString type;
    int held = -1; // the chain's records, -1: not known
    int changed = -1, total = -1;
    const archive::Value* page = nullptr; // a first page's QueryResponse
    const archive::Value* answer = nullptr;
};

struct Item {
    size_t type;
    enum { Changed, Total, Page } what;
};

} // namespace

bool WorkerThread::OutsideFeedStep(const std::vector<wxString>& types, long long since, const wxString& basePath,
                                   const std::function<bool()>& meanwhile, const wxString& namePart,
                                   const wxString& stamp, int& saved, std::vector<wxString>& unchanged,
                                   std::vector<wxString>& fetch)
{
    unchanged.clear();
    fetch.clear();
    std::vector<BaseChainLink> chain;
    wxString why;
    if (!ReadBaseChain(basePath, chain, why)) {
        wxLogError("The backup this run builds on cannot be read: %s", why);
        return false;
    }
    const wxString sinceText = IsoTimeUtc(since);
    std::vector<TypeAnswers> answers;
    std::vector<Item> items;
    std::vector<wxString> queries;
    for (const wxString& type : types) {
        TypeAnswers answer;
        answer.type = type;
        if (HowChangesAreFetched(type) == ChangeFetch::Counted)
            answer.held = ChainRecordCount(chain, type);
        const size_t at = answers.size();
        if (answer.held >= 0) {
            items.push_back({at, Item::Changed});
            queries.push_back(BackupCountText(type, sinceText));
            items.push_back({at, Item::Total});
            queries.push_back(BackupCountText(type));
        } else if (!saveXML) {
            // The batch answers in JSON only: an XML page is asked for on its own.
            items.push_back({at, Item::Page});
            queries.push_back(BackupQueryText(type, 1, kPageSize));
        }
        answers.push_back(answer);
    }

    const size_t batches = (queries.size() + kBatchItemLimit - 1) / kBatchItemLimit;
    std::unique_ptr<PageFetcher> fetcher;
    if (batches > 0) {
        fetcher = std::make_unique<PageFetcher>(*client, static_cast<int>(batches));
        for (size_t b = 0; b < batches; ++b) {
            const auto first = queries.begin() + static_cast<std::ptrdiff_t>(b * kBatchItemLimit);
            const auto end =
                queries.begin() + static_cast<std::ptrdiff_t>(std::min(queries.size(), (b + 1) * kBatchItemLimit));
            fetcher->SendBatch(static_cast<int>(b), BatchQueriesJson(std::vector<wxString>(first, end)));
        }
    }
    if (!meanwhile())
        return false;

    std::vector<archive::Value> roots(batches);
    for (size_t taken = 0; taken < batches;) {
        if (StopRequested())
            return false;
        int lane = -1;
        {
            RunTimings::Scope wait(timings, RunTimings::Part::Request, false);
            lane = fetcher->WaitFinished(std::chrono::milliseconds(100));
        }
        if (lane < 0)
            continue;
        ++taken;
        const PageFetcher::Answer answer = fetcher->Take(lane);
        if (answer.sent)
            timings.AddRequests(1);
        std::string text, error;
        std::vector<const archive::Value*> responses;
        const size_t first = static_cast<size_t>(lane) * kBatchItemLimit;
        const size_t count = std::min(queries.size() - first, static_cast<size_t>(kBatchItemLimit));
        // An answer that did not come leaves its types to be fetched whole.
        if (answer.ok && !answer.throttled && ReadFileBytes(answer.responsePath, text) &&
            ReadBatchAnswer(text, count, roots[static_cast<size_t>(lane)], responses, error)) {
            for (size_t i = 0; i < count; ++i) {
                const Item& item = items[first + i];
                TypeAnswers& type = answers[item.type];
                type.answer = &roots[static_cast<size_t>(lane)];
                if (item.what == Item::Changed)
                    type.changed = CountOf(responses[i]);
                else if (item.what == Item::Total)
                    type.total = CountOf(responses[i]);
                else
                    type.page = responses[i];
            }
        } else if (!error.empty()) {
            wxLogVerbose("The answer to the batch request could not be read: %s", error);
        }
        fetcher->Release(lane);
    }

    for (const TypeAnswers& type : answers) {
        if (type.held >= 0 && type.changed == 0 && type.total == type.held) {
            unchanged.push_back(type.type);
            continue;
        }
        std::vector<const archive::Value*> records;
        if (type.page)
            if (const archive::Value* list = type.page->Find(type.type.utf8_string()); list && list->IsArray())
                for (const archive::Value& record : list->items())
                    records.push_back(&record);
        if (!type.page || records.size() >= static_cast<size_t>(kPageSize)) {
            fetch.push_back(type.type);
            continue;
        }
        const archive::Value* time = type.answer->Find("time");
        if (!WriteJsonPage(type.type, type.type, 1,
                           QueryResponseJson(type.type.utf8_string(), records, time ? time->text() : std::string()),
                           namePart, stamp, saved))
            return false;
    }
    if (!unchanged.empty()) {
        wxString names;
        for (const wxString& type : unchanged)
            names += (names.empty() ? "" : ", ") + type;
        wxLogVerbose("Unchanged since the backup this run builds on: %s.", names);
    }
    return true;
}
