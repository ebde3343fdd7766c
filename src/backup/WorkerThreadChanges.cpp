// The change step of an incremental run: the change feed asked, in as many
// requests as its limit of objects needs, for the changed, created and
// deleted records of the types it covers; the changed ones written as the
// pages of a full run would be, the deleted ones listed in one file.
#include <wx/log.h>

#include "Common/FileBytes.h"
#include "QBCommon/QBOnline.h"
#include "backup/BackupQuery.h"
#include "backup/ChangeFeed.h"
#include "backup/CopyResponseOutput.h"
#include "backup/WorkerThread.h"

namespace {

const int kPageSize = 1000;

// A request of the feed: some types, changed after a time.
struct FeedSpan {
    std::vector<wxString> types;
    long long since = 0;
};

wxString Joined(const std::vector<wxString>& names)
{
    wxString text;
    for (const wxString& name : names)
        text += (text.empty() ? "" : ",") + name;
    return text;
}

} // namespace

bool WorkerThread::ChangesStep(const std::vector<wxString>& names, long long since, const wxString& namePart,
                               const wxString& stamp, int& saved)
{
    std::vector<wxString> feedTypes;
    for (size_t i = 1; i < names.size(); ++i)
        if (HowChangesAreFetched(names[i]) == ChangeFetch::Feed)
            feedTypes.push_back(names[i]);
    const wxString responsePath = client->GetResponseFilePath();
    ChangeCollector collector;
    std::vector<FeedSpan> spans{{feedTypes, since}};
    while (!spans.empty()) {
        if (StopRequested())
            return false;
        const FeedSpan span = spans.back();
        spans.pop_back();
        message = "Changes of " + (span.types.size() == 1 ? span.types[0] : wxString("the records")) + "...";
        SendProgress(saved);
        if (parallel <= 1)
            PagePause();
        if (!RequestWithRetry(
                [&] { return client->GetChangesToFile(Joined(span.types), IsoTimeUtc(span.since), true); }, saved))
            return false;
        std::string text, error;
        ChangeCollector::Answer answer;
        ChangeCollector scratch;
        if (!ReadFileBytes(responsePath, text) || !scratch.Take(text, answer, error)) {
            wxLogError("The changes QuickBooks Online sent could not be read: %s", error);
            return false;
        }
        if (answer.objects < kFeedAnswerLimit) {
            collector.Take(text, answer, error);
            continue;
        }
        // A full answer may have left changes out: fewer types per request,
        // then a later start for a type of its own.
        if (span.types.size() > 1) {
            const auto middle = span.types.begin() + static_cast<std::ptrdiff_t>(span.types.size() / 2);
            spans.push_back({std::vector<wxString>(middle, span.types.end()), span.since});
            spans.push_back({std::vector<wxString>(span.types.begin(), middle), span.since});
            continue;
        }
        collector.Take(text, answer, error);
        // The answer holds the oldest changes: the next one starts a second
        // before its newest, so that none of that second is lost.
        if (answer.newest - 1 <= span.since) {
            wxLogError("QuickBooks Online reports more than %d changes of %s within one second: they cannot all be "
                       "fetched as changes. Please back up in full.",
                       kFeedAnswerLimit, span.types[0]);
            return false;
        }
        spans.push_back({span.types, answer.newest - 1});
    }

    const wxString sinceText = IsoTimeUtc(since);
    for (const wxString& entity : feedTypes) {
        const std::vector<const archive::Value*> records = collector.Changed(entity.utf8_string());
        if (!records.empty() && !WriteChangedPages(entity.utf8_string(), records, collector.AnswerTime(), sinceText,
                                                   namePart, stamp, saved))
            return false;
    }

    const std::vector<DeletedRecord> deleted = collector.Deleted();
    wxFileName output(outputFolder, DeletedFileName(namePart, stamp.Mid(1)));
    ++totalFiles;
    if (!WriteOutputFile(output.GetFullPath(), DeletedRecordsJson(deleted))) {
        wxLogError("Error writing file:\n%s", output.GetFullPath());
        return false;
    }
    ++saved;
    output.ClearExt();
    NoteWritten(output, "json", "Deleted", 0, static_cast<int>(deleted.size()), wxString());
    wxLogMessage("QuickBooks Online reports %i changed or created and %i deleted records since %s.",
                 collector.ChangedCount(), static_cast<int>(deleted.size()), sinceText);
    return true;
}

bool WorkerThread::WriteJsonPage(const wxString& entity, const wxString& kind, int page, const std::string& json,
                                 const wxString& namePart, const wxString& stamp, int& saved)
{
    const wxFileName response(client->GetResponseFilePath());
    if (!WriteOutputFile(response.GetFullPath(), json)) {
        wxLogError("Error writing file:\n%s", response.GetFullPath());
        return false;
    }
    wxFileName output;
    output.AssignDir(outputFolder);
    output.SetName(wxString::Format("%s-%s%s-%i", namePart, kind, stamp, page));
    const auto copy = [&](const char* extension, bool (WorkerThread::*copier)(wxFileName, wxFileName, int&)) {
        int count = 0;
        ++totalFiles;
        if (!timings.Measure(RunTimings::Part::LocalWork, [&] { return (this->*copier)(response, output, count); }))
            return false;
        ++saved;
        NoteWritten(output, extension, entity, page, count, response.GetFullPath());
        SendProgress(saved);
        return true;
    };
    return (!saveJSON || copy("json", &WorkerThread::CopyResponseToJSON)) &&
           (!saveCSV || copy("csv", &WorkerThread::CopyResponseToCSV));
}

bool WorkerThread::WriteChangedPages(const std::string& entity, const std::vector<const archive::Value*>& records,
                                     const std::string& time, const wxString& since, const wxString& namePart,
                                     const wxString& stamp, int& saved)
{
    const wxString name = wxString::FromUTF8(entity);
    const wxFileName response(client->GetResponseFilePath());
    const auto outputOf = [&](int page) {
        wxFileName output;
        output.AssignDir(outputFolder);
        output.SetName(wxString::Format("%s-%s%s-%i", namePart, ChangesKind(name), stamp, page));
        return output;
    };

    // The XML form is asked for by time: the feed answers in one form.
    for (int page = 1; saveXML; ++page) {
        const wxString query = BackupQueryText(name, (page - 1) * kPageSize + 1, kPageSize, since);
        if (parallel <= 1)
            PagePause();
        if (StopRequested() || !RequestWithRetry([&] { return client->GetQueryToFile(query, false); }, saved))
            return false;
        int count = 0;
        ++totalFiles;
        if (!timings.Measure(RunTimings::Part::LocalWork,
                             [&] { return CopyResponseToXML(response, outputOf(page), count); }))
            return false;
        ++saved;
        NoteWritten(outputOf(page), "xml", name, page, count, response.GetFullPath());
        if (count < kPageSize)
            break;
    }
    if (!saveJSON && !saveCSV)
        return true;
    for (size_t first = 0, page = 1; first < records.size(); first += kPageSize, ++page) {
        const std::vector<const archive::Value*> part(
            records.begin() + static_cast<std::ptrdiff_t>(first),
            records.begin() + static_cast<std::ptrdiff_t>(std::min(records.size(), first + kPageSize)));
        if (!WriteJsonPage(name, ChangesKind(name), static_cast<int>(page), QueryResponseJson(entity, part, time),
                           namePart, stamp, saved))
            return false;
    }
    return true;
}
