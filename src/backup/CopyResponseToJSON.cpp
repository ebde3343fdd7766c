#include "backup/WorkerThread.h"

#include <string>

#include <wx/filefn.h>
#include <wx/log.h>

#include "Common/JsonDocument.h"
#include "Common/JsonWriter.h"
#include "Common/gwxFileCommon.h"
#include "Common/wxJSONFile.h"
#include "QBCommon/QBOnline.h"
#include "backup/CopyResponseOutput.h"

bool WorkerThread::CopyResponseToJSON(wxFileName response, wxFileName output, int& count)
{
    const wxString responsePath = response.GetFullPath();
    if (!response.FileExists()) {
        FileNotFoundMessage(responsePath);
        return false;
    }
    JsonDocument& document = PageJsonDocument();
    if (!wxJSONFile::LoadFromFile(response, document)) {
        wxLogError("Error loading JSON response file:\n%s", responsePath);
        return false;
    }
    // The count is left as the caller set it when the page has none.
    if (document.IsValid())
        QBOnline::ReadQueryNumResults(document.Root(), count);

    output.SetExt("json");
    const wxString outputPath = output.GetFullPath();
    bool ok;
    if (structuredJSON) {
        std::string& text = PageOutputBuffer();
        WriteStyledJson(document.Root(), text);
        ok = WriteOutputFile(outputPath, text, true);
    } else {
        ok = wxCopyFile(responsePath, outputPath, true);
    }
    if (!ok) {
        wxLogError("Error saving to JSON file:\n%s", outputPath);
        return false;
    }
    return true;
}
