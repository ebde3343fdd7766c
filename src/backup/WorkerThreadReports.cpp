#include <functional>

#include <wx/filename.h>
#include <wx/log.h>

#include "QBCommon/QBOnline.h"
#include "backup/CopyResponseOutput.h"
#include "backup/WorkerThread.h"
#include "reports/ReportCsv.h"
#include "reports/ReportRequests.h"
#include "reports/ReportTable.h"

namespace {

// The CSV table of the report in the response file.
bool WriteReportCsv(const wxString& responsePath, const wxString& outputPath)
{
    ReportTable table;
    wxString error;
    if (!ReadReportFile(responsePath, table, error)) {
        wxLogError("The report received %s:\n%s", error, responsePath);
        return false;
    }
    if (!WriteOutputFile(outputPath, ReportCsvText(table))) {
        wxLogError("Error saving to CSV file:\n%s", outputPath);
        return false;
    }
    return true;
}

} // namespace

bool WorkerThread::ReportsStep(const wxString& namePart, const wxString& stamp)
{
    struct Span {
        RunTimings& timings;
        ~Span() { timings.EndReports(); }
    } span{timings};
    timings.BeginReports();

    const std::vector<ReportRequest> requests = BackupReports(reportDates);
    const int forms = (saveXML ? 1 : 0) + (saveJSON ? 1 : 0) + (saveCSV ? 1 : 0);
    reportsExpected = static_cast<int>(requests.size()) * forms;
    manifest.ReportsExpected(reportsExpected);
    const wxFileName response(client->GetResponseFilePath());
    const int saved = totalFiles; // the page files are done

    // One report in every form of the run; false when a form was not saved.
    const auto save = [&](const ReportRequest& request) {
        const wxString name = wxString::FromUTF8(request.report);
        const std::string parameters = ReportQueryString(request);
        wxFileName output(outputFolder, ReportFileName(namePart, request, stamp));
        ManifestReport entry;
        entry.report = name;
        entry.basis = wxString::FromUTF8(request.basis);
        entry.span = request.span;
        entry.parameters = ReportParametersText(request);
        // Hashed as written, like the page files.
        const auto written = [&](const char* extension) {
            RunTimings::Scope work(timings, RunTimings::Part::LocalWork);
            output.SetExt(extension);
            entry.format = extension;
            manifest.ReportWritten(output.GetFullPath(), entry);
            ++reportsSaved;
            SendProgress(saved);
        };
        const auto fetch = [&](bool json) {
            return RequestWithRetry([&] { return client->GetReportToFile(name, parameters, json); }, saved) &&
                   !StopRequested();
        };
        const auto copied = [&](const std::function<bool()>& copy) {
            return timings.Measure(RunTimings::Part::LocalWork, copy);
        };
        message = "Report " + name + "...";
        SendProgress(saved);
        PagePause();

        int count = 0;
        bool ok = true;
        if (saveXML) {
            const bool done = fetch(false) && copied([&] { return CopyResponseToXML(response, output, count); });
            if (done)
                written("xml");
            ok = done;
        }
        if ((saveJSON || saveCSV) && !StopRequested()) {
            if (!fetch(true))
                return false;
            if (saveJSON && copied([&] { return CopyResponseToJSON(response, output, count); }))
                written("json");
            else
                ok = ok && !saveJSON;
            output.SetExt("csv");
            if (saveCSV && copied([&] { return WriteReportCsv(response.GetFullPath(), output.GetFullPath()); }))
                written("csv");
            else
                ok = ok && !saveCSV;
        }
        return ok;
    };

    // A report the service does not give goes unsaved and the next one is
    // asked for; a stop, or a service that stays throttled, ends the step.
    bool all = true;
    for (const ReportRequest& request : requests) {
        if (StopRequested())
            return false;
        if (save(request))
            continue;
        all = false;
        if (StopRequested() || client->IsThrottled())
            return false;
    }
    return all;
}
