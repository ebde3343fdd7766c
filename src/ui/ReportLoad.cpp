#include "ui/ReportLoad.h"

#include <wx/filename.h>

ReportLoad::ReportLoad(wxEvtHandler* owner, int eventId, int serial, const wxString& folder,
                       const RunReportChoice& choice, const RunManifest& run, bool withBooks)
    : owner(owner), eventId(eventId), serial(serial)
{
    const wxString path = wxFileName(folder, choice.file.name).GetFullPath();
    thread = std::thread([this, path, folder, choice, run, withBooks] {
        auto result = std::make_shared<ReportLoadResult>();
        result->serial = this->serial;
        std::uint64_t size = 0;
        std::string sha256;
        if (!wxFileName::FileExists(path)) {
            result->error = "is missing";
        } else if (!HashFile(path, size, sha256)) {
            result->error = "cannot be read";
        } else {
            result->changed = size != choice.file.size || sha256 != choice.file.sha256;
            if (!choice.readable)
                result->error = "is a CSV table, the only form of the report in this backup: it does not say "
                                "which lines are totals. Open it from the backup's folder";
            else
                result->read = ReadReportFile(path, result->table, result->error);
            if (result->read)
                result->amountColumns = result->table.AmountColumns();
        }
        if (withBooks && !stop) {
            result->booksProblems = CheckBooksOfRun(run, folder);
            result->booksChecked = true;
        }
        if (stop)
            return;
        auto* event = new wxThreadEvent(wxEVT_THREAD, this->eventId);
        event->SetPayload(result);
        wxQueueEvent(this->owner, event);
    });
}

ReportLoad::~ReportLoad()
{
    stop = true;
    if (thread.joinable())
        thread.join();
}
