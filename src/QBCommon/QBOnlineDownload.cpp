#include "QBCommon/QBOnline.h"

#include <cstdio>

#include <wx/crt.h>
#include <wx/log.h>

#include "QBCommon/OAuth.h"

namespace {

// A temporary URL is a few hundred bytes; anything longer is no URL.
const size_t kMaxURLBytes = 8192;

} // namespace

bool QBOnline::GetDownloadURL(const wxString& id, std::string& url)
{
    throttled = false;
    url.clear();
    if (!connected || !Authorisation()) {
        wxLogError("Not connected to QuickBooks Online!");
        return false;
    }
    const std::string path =
        endpoints.dataBaseURL + RealmForURL() + "/download/" + OAuth::URLEncode(std::string(id.utf8_str()));
    if (!RequestData(path, std::string(), false))
        return false;

    std::string body;
    if (FILE* file = wxFopen(responseFilePath, "rb")) {
        char buffer[kMaxURLBytes + 1];
        body.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
        std::fclose(file);
    }
    const long status = transfer.GetResponseCode();
    if (status == 200 && body.size() <= kMaxURLBytes && body.compare(0, 4, "http") == 0) {
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r' || body.back() == ' '))
            body.pop_back();
        url = body;
        return true;
    }
    if (status == 429) {
        throttled = true; // whatever form the body takes
        return false;
    }
    if (!body.empty() && body[0] == '<') {
        DecodeXMLErrorMessage(); // a fault, or the throttling one
        return false;
    }
    wxLogError("No download address for attachment %s (HTTP status %ld).", id, status);
    return false;
}
