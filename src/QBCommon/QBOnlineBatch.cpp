#include <wx/log.h>

#include "QBCommon/QBOnline.h"

bool QBOnline::GetBatchToFile(const std::string& jsonBody)
{
    throttled = false;
    if (!connected || !Authorisation()) {
        wxLogError("Not connected to QuickBooks Online!");
        return false;
    }
    const std::string url = endpoints.dataBaseURL + RealmForURL() + "/batch";
    RequestBody body{"application/json", jsonBody};
    // A batch of queries reads, though it is sent as a POST.
    if (!RequestData(url, std::string(), true, &body, true))
        return false;
    return CheckAnswer("BatchItemResponse", true, true);
}
