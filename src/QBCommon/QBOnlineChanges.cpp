#include <wx/log.h>

#include "QBCommon/OAuth.h"
#include "QBCommon/QBOnline.h"

bool QBOnline::GetChangesToFile(const wxString& entities, const wxString& changedSince, bool json)
{
    throttled = false;
    if (!connected || !Authorisation()) {
        wxLogError("Not connected to QuickBooks Online!");
        return false;
    }
    const std::string url = endpoints.dataBaseURL + RealmForURL() + "/cdc";
    const std::string parameters = "entities=" + OAuth::URLEncode(entities.utf8_string()) +
                                   "&changedSince=" + OAuth::URLEncode(changedSince.utf8_string());
    if (!RequestData(url, parameters, json))
        return false;
    // The feed's answer holds one QueryResponse per type asked for.
    return CheckFormat(true, true, json);
}
