#include "QBCommon/QBOnline.h"

#include <wx/log.h>

bool QBOnline::SendDataRequest(const std::string& path, const std::string& query, const RequestBody* body)
{
    throttled = false;
    if (!connected || !authorisation) {
        wxLogError("Not connected to QuickBooks Online!");
        return false;
    }
    const std::string url = endpoints.dataBaseURL + RealmForURL() + "/" + path;
    if (!RequestData(url, query, true, body))
        return false;
    // The status says throttling whatever form the body takes.
    throttled = transfer.GetResponseCode() == 429;
    return true;
}
