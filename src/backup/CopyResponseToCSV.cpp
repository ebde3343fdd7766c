#include "backup/WorkerThread.h"

#include <wx/log.h>

#include "Common/CSVStore.h"
#include "Common/gwxFileCommon.h"
#include "Common/NumberText.h"

bool WorkerThread::CopyResponseToCSV(wxFileName response, wxFileName output, int& count)
{
    count = 0;
    const wxString responsePath = response.GetFullPath();
    if (!response.FileExists()) {
        FileNotFoundMessage(responsePath);
        return false;
    }
    CSVStore store;
    if (!store.LoadJSON(responsePath)) {
        wxLogError("Error loading JSON response file:\n%s", responsePath);
        return false;
    }
    if (!store.IsLoaded()) {
        wxLogError("No data contents to save:\n%s", responsePath);
        return false;
    }
    wxString text;
    int value = 0;
    // ParseBase10Int would read "+-3" as -3: digits after one sign only.
    if (store.GetValue("QueryResponse/maxResults", text) && !text.empty() && !text.StartsWith("+-") &&
        ParseBase10Int(std::string(text.utf8_str()), value))
        count = value;

    output.SetExt("csv");
    const wxString outputPath = output.GetFullPath();
    if (!store.SaveCSV(outputPath)) {
        wxLogError("Error saving to CSV file:\n%s", outputPath);
        return false;
    }
    return true;
}
