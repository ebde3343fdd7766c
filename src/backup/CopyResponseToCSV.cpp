#include "backup/WorkerThread.h"

#include <new>
#include <string>

#include <wx/log.h>

#include "Common/CSVStore.h"
#include "Common/FileBytes.h"
#include "Common/NumberText.h"
#include "Common/gwxFileCommon.h"
#include "backup/CopyResponseOutput.h"

// The store's LoadJSON, GetValue and SaveCSV, with the table turned into its
// CSV text as it is flattened rather than kept row by row, and written in
// pieces: the same file, in a fraction of the time and memory on pages with
// long line arrays.
bool WorkerThread::CopyResponseToCSV(wxFileName response, wxFileName output, int& count)
{
    count = 0;
    const wxString responsePath = response.GetFullPath();
    if (!response.FileExists()) {
        FileNotFoundMessage(responsePath);
        return false;
    }

    CSVStore store;
    std::string& json = PageInputBuffer();
    std::string& lines = PageOutputBuffer();
    bool loaded;
    try {
        loaded = ReadFileBytes(responsePath, json) && store.Render(json, lines);
    } catch (const std::bad_alloc&) {
        // A page can hold a value larger than the memory left for it: the
        // page is refused and the run goes on, with the buffers given back.
        store.Clear();
        std::string().swap(json);
        std::string().swap(lines);
        wxLogError("Not enough memory to convert the JSON response file to CSV:\n%s", responsePath);
        return false;
    }
    if (!loaded) {
        wxLogError("Error loading JSON response file:\n%s", responsePath);
        return false;
    }
    if (!store.IsLoaded()) {
        wxLogError("No data contents to save:\n%s", responsePath);
        return false;
    }
    wxString value;
    int parsed = 0;
    if (store.GetValue("QueryResponse/maxResults", value) && !value.empty() &&
        ParseBase10Int(std::string(value.utf8_str()), parsed))
        count = parsed;

    output.SetExt("csv");
    const wxString outputPath = output.GetFullPath();
    const auto write = [&](const std::function<bool(std::string_view)>& writer) { return store.WriteRendered(writer); };
    if (WriteOutputFileFrom(outputPath, write) != StreamedOutput::Written) {
        wxLogError("Error saving to CSV file:\n%s", outputPath);
        return false;
    }
    return true;
}
