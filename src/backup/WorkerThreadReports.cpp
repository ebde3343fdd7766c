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
    if (!WriteOutputFile(outputPath, ReportCsvText(table), true)) {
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

    for (const ReportRequest& request : requests) {
        if (StopRequested())
            return false;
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
        };
        message = "Report " + name + "...";
        SendProgress(saved);
        PagePause();

        int count = 0;
        if (saveXML) {
            if (!RequestWithRetry([&] { return client->GetReportToFile(name, parameters, false); }, saved) ||
                StopRequested())
                return false;
            if (!timings.Measure(RunTimings::Part::LocalWork,
                                 [&] { return CopyResponseToXML(response, output, count); }))
                return false;
            written("xml");
            SendProgress(saved);
        }
        if (saveJSON || saveCSV) {
            if (!RequestWithRetry([&] { return client->GetReportToFile(name, parameters, true); }, saved) ||
                StopRequested())
                return false;
            if (saveJSON) {
                if (!timings.Measure(RunTimings::Part::LocalWork,
                                     [&] { return CopyResponseToJSON(response, output, count); }))
                    return false;
                written("json");
            }
            if (saveCSV) {
                output.SetExt("csv");
                if (!timings.Measure(RunTimings::Part::LocalWork,
                                     [&] { return WriteReportCsv(response.GetFullPath(), output.GetFullPath()); }))
                    return false;
                written("csv");
            }
            SendProgress(saved);
        }
    }
    return true;
}
