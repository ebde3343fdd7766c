#include "QBCommon/QBOnline.h"

#include <wx/log.h>

#include "QBCommon/OAuth.h"

bool QBOnline::GetReportToFile(const wxString& name, const std::string& parameters, bool json)
{
    throttled = false;
    if (!connected || !authorisation) {
        wxLogError("Not connected to QuickBooks Online!");
        return false;
    }
    const std::string url =
        endpoints.dataBaseURL + RealmForURL() + "/reports/" + OAuth::URLEncode(std::string(name.utf8_str()));
    if (!RequestData(url, parameters, json))
        return false;
    // A report is its own document, not inside IntuitResponse: its JSON form
    // opens with "Header", its XML form with the Report element.
    return CheckAnswer(json ? "\"Header\"" : "<Report", true, json);
}
