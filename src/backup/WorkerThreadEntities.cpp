// The entity step of a run: each entity type's count, then its pages, sent
// up to `parallel` at once and written as they arrive.
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include <wx/log.h>

#include "Common/ReturnFreedMemory.h"
#include "QBCommon/QBOnline.h"
#include "backup/BackupQuery.h"
#include "backup/ManifestRecorder.h"
#include "backup/PageFetcher.h"
#include "backup/RequestPacer.h"
#include "backup/WorkerThread.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kPageSize = 1000;
// As long as a throttled request waits before it is sent again.
const std::chrono::milliseconds kThrottleHold{1500};

// One data request of the step. They are sent in the order of their keys, so
// that a run of one request at a time sends them as it always has: each
// entity's count, then its pages, each page's XML before its JSON.
struct PlannedRequest {
    int entity = 0;
    int page = 0; // 0: the count
    bool json = false;
    // A page that came back short, asked for once more.
    bool askedAgain = false;
    Clock::time_point sent;
    // While the service throttles it: since when.
    bool throttled = false;
    Clock::time_point throttledSince;

    bool operator<(const PlannedRequest& other) const
    {
        return std::tie(entity, page, json) < std::tie(other.entity, other.page, other.json);
    }
};

struct EntityProgress {
    wxString name;
    // The service's count; -1 until it gave one.
    int counted = -1;
    bool recounted = false;
    // The pages known to exist.
    int pages = 1;
    // The records of each form of each page: (page, json) -> records.
    std::map<std::pair<int, bool>, int> written;
    bool incomplete = false;

    // Every form of a page holds the same records: the fewest count.
    int Records() const
    {
        std::map<int, int> fewest;
        for (const auto& [key, records] : written) {
            auto found = fewest.find(key.first);
            if (found == fewest.end())
                fewest[key.first] = records;
            else
                found->second = std::min(found->second, records);
        }
        int total = 0;
        for (const auto& [page, records] : fewest)
            total += records;
        return total;
    }
};

int PagesFor(int records)
{
    return std::max(1, (records + kPageSize - 1) / kPageSize);
}

} // namespace

bool WorkerThread::EntitiesStep(const std::vector<wxString>& names, bool pageByPage, const wxString& namePart,
                                const wxString& stamp, int& saved)
{
    const bool askJSON = saveJSON || saveCSV;
    std::vector<EntityProgress> progress(names.size());
    std::set<PlannedRequest> waiting;
    std::map<int, PlannedRequest> flying; // by lane

    const auto addPages = [&](int entity, int from, int to) {
        for (int page = from; page <= to; ++page) {
            PlannedRequest request;
            request.entity = entity;
            request.page = page;
            if (saveXML)
                waiting.insert(request);
            request.json = true;
            if (askJSON)
                waiting.insert(request);
        }
    };
    for (size_t entity = 1; entity < names.size(); ++entity) {
        progress[entity].name = names[entity];
        // An incremental run's few types are asked for page by page while
        // pages come back full, without a count first.
        if (IsSingleRecordEntity(names[entity]) || pageByPage) {
            addPages(static_cast<int>(entity), 1, 1);
        } else {
            PlannedRequest count;
            count.entity = static_cast<int>(entity);
            count.json = askJSON;
            waiting.insert(count);
        }
    }
    const auto pending = [&](int entity) {
        for (const PlannedRequest& request : waiting)
            if (request.entity == entity)
                return true;
        for (const auto& [lane, request] : flying)
            if (request.entity == entity)
                return true;
        return false;
    };
    const auto inProgressText = [&] {
        std::set<int> busy;
        for (const auto& [lane, request] : flying)
            busy.insert(request.entity);
        wxString text;
        for (int entity : busy)
            text += (text.empty() ? "" : ", ") + names[entity];
        return text + "...";
    };
    const auto moreRecordsCounted = [&](EntityProgress& entity, int entityIndex) {
        const int have = entity.Records();
        const int known = entity.pages;
        if (entity.counted > have && have >= known * kPageSize) {
            // Records were added meanwhile: their pages follow.
            entity.pages = PagesFor(entity.counted);
            totalFiles += (entity.pages - known) * formatsPerPage;
            addPages(entityIndex, known + 1, entity.pages);
        } else if (entity.counted > have && !entity.incomplete) {
            entity.incomplete = true;
            wxLogWarning("QuickBooks Online counts %i %s records but gave %i of them: the backup is incomplete.",
                         entity.counted, entity.name, have);
        }
    };

    // An answer on `responsePath`: a count, or a page to copy.
    const auto takeAnswer = [&](PlannedRequest& request, const wxString& responsePath) {
        EntityProgress& entity = progress[request.entity];
        if (request.page == 0) {
            int counted = 0;
            if (!ReadReportedTotal(responsePath, counted)) {
                // The pages are fetched until one is not full, as without a count.
                wxLogVerbose("QuickBooks Online gave no count of %s records.", entity.name);
                return true;
            }
            entity.counted = counted;
            if (entity.recounted) {
                moreRecordsCounted(entity, request.entity);
            } else {
                entity.pages = PagesFor(counted);
                totalFiles += (entity.pages - 1) * formatsPerPage;
                addPages(request.entity, 1, entity.pages);
            }
            return true;
        }

        wxFileName output;
        output.AssignDir(outputFolder);
        output.SetName(wxString::Format("%s-%s%s-%i", namePart, names[request.entity], stamp, request.page));
        const wxFileName response(responsePath);
        int count = 0;
        const auto copy = [&](const char* extension, bool (WorkerThread::*copier)(wxFileName, wxFileName, int&)) {
            if (!timings.Measure(RunTimings::Part::LocalWork, [&] { return (this->*copier)(response, output, count); }))
                return false;
            // A page asked for again replaces its files.
            if (!request.askedAgain)
                ++saved;
            NoteWritten(output, extension, entity.name, request.page, count, responsePath);
            return true;
        };
        bool copied = true;
        if (!request.json)
            copied = copy("xml", &WorkerThread::CopyResponseToXML);
        if (copied && request.json && saveJSON)
            copied = copy("json", &WorkerThread::CopyResponseToJSON);
        if (copied && request.json && saveCSV)
            copied = copy("csv", &WorkerThread::CopyResponseToCSV);
        if (!copied)
            return false;
        ReturnFreedMemory();
        entity.written[{request.page, request.json}] = count;

        if (entity.counted < 0) {
            // Without a count a full page means another may follow.
            if (count >= kPageSize && request.page == entity.pages) {
                ++entity.pages;
                totalFiles += formatsPerPage;
                addPages(request.entity, entity.pages, entity.pages);
            }
        } else {
            const int expected = std::min(kPageSize, entity.counted - (request.page - 1) * kPageSize);
            if (count < expected && !request.askedAgain) {
                request.askedAgain = true;
                waiting.insert(request);
                return true;
            }
            if (count < expected && !entity.incomplete) {
                entity.incomplete = true;
                wxLogWarning("QuickBooks Online gave %i of the %i %s records of page %i twice: the backup is "
                             "incomplete.",
                             count, expected, entity.name, request.page);
            }
        }
        return true;
    };

    PageFetcher fetcher(*client, parallel);
    bool ok = true;
    bool stopped = false;
    // The end of the last wait for a throttle: a request sent before it was
    // throttled in the same burst and is sent again without another wait.
    Clock::time_point throttleWaitEnded;
    for (;;) {
        if (!stopped && StopRequested()) {
            stopped = true;
            fetcher.StopAll();
        }
        for (int lane; ok && !stopped && !waiting.empty() && (lane = fetcher.FreeLane()) >= 0;) {
            PlannedRequest request = *waiting.begin();
            if (parallel <= 1 && request.page > 0 && (!request.json || !saveXML)) {
                // One request at a time keeps a pause before each page.
                PagePause();
                if (StopRequested())
                    break;
            }
            waiting.erase(waiting.begin());
            const wxString& name = names[request.entity];
            const wxString query = request.page == 0
                                       ? BackupCountText(name)
                                       : BackupQueryText(name, (request.page - 1) * kPageSize + 1, kPageSize);
            request.sent = Clock::now();
            fetcher.Send(lane, query, request.json);
            flying[lane] = request;
            message = inProgressText();
            SendProgress(saved);
        }
        if (flying.empty() && (!ok || stopped || waiting.empty()))
            break;
        if (flying.empty())
            continue;

        int lane = -1;
        {
            RunTimings::Scope wait(timings, RunTimings::Part::Request, false);
            lane = fetcher.WaitFinished(std::chrono::milliseconds(100));
        }
        if (lane < 0)
            continue;
        PlannedRequest request = flying[lane];
        flying.erase(lane);
        const PageFetcher::Answer answer = fetcher.Take(lane);
        if (answer.sent)
            timings.AddRequests(1);
        if (!stopped && StopRequested()) {
            stopped = true;
            fetcher.StopAll();
        }
        if (stopped || !ok) {
            fetcher.Release(lane);
            continue;
        }
        if (answer.ok) {
            request.throttled = false;
            ok = takeAnswer(request, answer.responsePath);
            if (ok && !pending(request.entity)) {
                EntityProgress& entity = progress[request.entity];
                if (entity.counted >= 0 && entity.Records() != entity.counted && !entity.recounted) {
                    // Records were added or removed meanwhile: the service is asked again.
                    entity.recounted = true;
                    PlannedRequest count;
                    count.entity = request.entity;
                    count.json = askJSON;
                    waiting.insert(count);
                } else if (entity.counted >= 0 && entity.recounted && request.page > 0) {
                    moreRecordsCounted(entity, request.entity);
                }
            }
        } else if (answer.throttled) {
            const Clock::time_point now = Clock::now();
            if (!request.throttled) {
                request.throttled = true;
                request.throttledSince = now;
            }
            if (request.sent >= throttleWaitEnded) {
                RequestPacer::HoldUntil(client->GetRealmID(), now + kThrottleHold);
                ok = ThrottleWait(saved, now - request.throttledSince);
                throttleWaitEnded = Clock::now();
            }
            waiting.insert(request);
        } else {
            ok = false; // the lane said why
        }
        if (!ok)
            fetcher.StopAll(); // what is still in flight would not be written
        fetcher.Release(lane);
    }

    for (const EntityProgress& entity : progress)
        if (entity.counted >= 0)
            manifest.EntityCounted(entity.name, entity.counted, entity.incomplete);
    return ok && !stopped;
}
