// The entity step of a run: each entity type's count, then its pages, sent
// up to `parallel` at once and written as they arrive.
#include <algorithm>
#include <map>

#include <wx/log.h>

#include "Common/ReturnFreedMemory.h"
#include "QBCommon/QBOnline.h"
#include "backup/BackupQuery.h"
#include "backup/ManifestRecorder.h"
#include "backup/RunStep.h"
#include "backup/WorkerThread.h"

namespace {

const int kPageSize = 1000;

// The parts of an entity request's key: each entity's count, then its pages,
// each page's XML before its JSON.
int EntityOf(const StepRequest& request)
{
    return request.key[0];
}
int PageOf(const StepRequest& request)
{
    return request.key[1]; // 0: the count
}
bool IsJSON(const StepRequest& request)
{
    return request.key[2] != 0;
}

struct EntityProgress {
    wxString name;
    // The service's count; -1 until it gave one.
    int counted = -1;
    // The first count is asked for with page 1: until it is answered, page
    // 1's answers wait for it to be judged.
    bool countAnswered = true;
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
    RunStep step;

    const auto makeRequest = [&](int entity, int page, bool json) {
        StepRequest request;
        request.key = {entity, page, json ? 1 : 0, 0};
        request.label = names[entity];
        request.job.json = json;
        request.job.text = page == 0 ? BackupCountText(names[entity])
                                     : BackupQueryText(names[entity], (page - 1) * kPageSize + 1, kPageSize);
        // One request at a time pauses before each page, not between a page's forms.
        request.pauseBefore = page > 0 && (!json || !saveXML);
        return request;
    };
    const auto addPages = [&](int entity, int from, int to) {
        for (int page = from; page <= to; ++page) {
            if (saveXML)
                step.queue.Add(makeRequest(entity, page, false));
            if (askJSON)
                step.queue.Add(makeRequest(entity, page, true));
        }
    };
    for (size_t entity = 1; entity < names.size(); ++entity) {
        progress[entity].name = names[entity];
        // An incremental run's few types are asked for page by page while
        // pages come back full, without a count first.
        const int index = static_cast<int>(entity);
        if (!IsSingleRecordEntity(names[entity]) && !pageByPage) {
            // Every type has a page 1: it goes out with the count, which then
            // tells the remaining pages.
            step.queue.Add(makeRequest(index, 0, askJSON));
            progress[entity].countAnswered = false;
        }
        addPages(index, 1, 1);
    }
    const auto pending = [&](int entity) {
        return step.queue.Pending([entity](const StepRequest& other) { return EntityOf(other) == entity; });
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

    // What the `records` of a page's form mean once the count is answered
    // (or known not to come): more pages, or the page asked for again.
    const auto judgePage = [&](EntityProgress& entity, int entityIndex, int page, bool json, int records,
                               bool askedAgain) {
        if (entity.counted < 0) {
            // Without a count a full page means another may follow.
            if (records >= kPageSize && page == entity.pages) {
                ++entity.pages;
                totalFiles += formatsPerPage;
                addPages(entityIndex, entity.pages, entity.pages);
            }
            return;
        }
        const int expected = std::min(kPageSize, entity.counted - (page - 1) * kPageSize);
        if (records < expected && !askedAgain) {
            StepRequest again = makeRequest(entityIndex, page, json);
            again.again = true;
            step.queue.Add(again);
            return;
        }
        if (records < expected && !entity.incomplete) {
            entity.incomplete = true;
            wxLogWarning("QuickBooks Online gave %i of the %i %s records of page %i twice: the backup is "
                         "incomplete.",
                         records, expected, entity.name, page);
        }
    };

    // An answer on `responsePath`: a count, or a page to copy.
    const auto takeAnswer = [&](StepRequest& request, const wxString& responsePath) {
        const int entityIndex = EntityOf(request);
        const int page = PageOf(request);
        EntityProgress& entity = progress[entityIndex];
        if (page == 0) {
            const bool first = !entity.countAnswered;
            entity.countAnswered = true;
            int counted = 0;
            if (!ReadReportedTotal(responsePath, counted)) {
                // The pages are fetched until one is not full, as without a count.
                wxLogVerbose("QuickBooks Online gave no count of %s records.", entity.name);
                if (first)
                    for (const auto& [form, records] : entity.written)
                        judgePage(entity, entityIndex, form.first, form.second, records, false);
                return true;
            }
            entity.counted = counted;
            if (entity.recounted) {
                moreRecordsCounted(entity, entityIndex);
            } else {
                entity.pages = PagesFor(counted);
                totalFiles += (entity.pages - 1) * formatsPerPage;
                addPages(entityIndex, 2, entity.pages);
                // Page 1 may have come first.
                const auto written = entity.written;
                for (const auto& [form, records] : written)
                    judgePage(entity, entityIndex, form.first, form.second, records, false);
            }
            return true;
        }

        wxFileName output;
        output.AssignDir(outputFolder);
        output.SetName(wxString::Format("%s-%s%s-%i", namePart, names[entityIndex], stamp, page));
        const wxFileName response(responsePath);
        int count = 0;
        const auto copy = [&](const char* extension, bool (WorkerThread::*copier)(wxFileName, wxFileName, int&)) {
            if (!timings.Measure(RunTimings::Part::LocalWork, [&] { return (this->*copier)(response, output, count); }))
                return false;
            // A page asked for again replaces its files.
            if (!request.again)
                ++saved;
            NoteWritten(output, extension, entity.name, page, count, responsePath);
            return true;
        };
        const bool json = IsJSON(request);
        bool copied = true;
        if (!json)
            copied = copy("xml", &WorkerThread::CopyResponseToXML);
        if (copied && json && saveJSON)
            copied = copy("json", &WorkerThread::CopyResponseToJSON);
        if (copied && json && saveCSV)
            copied = copy("csv", &WorkerThread::CopyResponseToCSV);
        if (!copied)
            return false;
        ReturnFreedMemory();
        entity.written[{page, json}] = count;
        if (entity.countAnswered)
            judgePage(entity, entityIndex, page, json, count, request.again);
        return true;
    };

    step.take = [&](StepRequest& request, const PageFetcher::Answer& answer) {
        if (!takeAnswer(request, answer.responsePath))
            return false;
        const int entityIndex = EntityOf(request);
        if (pending(entityIndex))
            return true;
        EntityProgress& entity = progress[entityIndex];
        if (entity.counted >= 0 && entity.Records() != entity.counted && !entity.recounted) {
            // Records were added or removed meanwhile: the service is asked again.
            entity.recounted = true;
            step.queue.Add(makeRequest(entityIndex, 0, askJSON));
        } else if (entity.counted >= 0 && entity.recounted && PageOf(request) > 0) {
            moreRecordsCounted(entity, entityIndex);
        }
        return true;
    };
    const bool ok = RunRequests(step, saved);

    for (const EntityProgress& entity : progress)
        if (entity.counted >= 0)
            manifest.EntityCounted(entity.name, entity.counted, entity.incomplete);
    return ok;
}
