// A thin wrapper around one libcurl easy handle: blocking GET requests whose
// body goes into a file or a text.
#pragma once

#include <string>

#include <wx/string.h>

typedef void CURL;

class EasyCurl {
public:
    EasyCurl();
    ~EasyCurl();
    EasyCurl(const EasyCurl&) = delete;
    EasyCurl& operator=(const EasyCurl&) = delete;

    // 0 when the transfer completed (whatever the HTTP status), -1 when nothing
    // was sent (no handle, or the file could not be opened), otherwise the
    // libcurl result code. An empty `acceptType` sends no Accept line of ours,
    // and never the one of an earlier request.
    // `authorization`, when not empty, is sent as the Authorization header
    // of this request only (a Bearer token, say).
    int GetURLToFile(const wxString& url, const wxString& filePath, const wxString& acceptType,
                     const std::string& authorization = std::string());
    int GetURLToString(const wxString& url, wxString& text);

    // A POST of `body` (of `contentType`) with HTTP Basic authentication as
    // `user`/`password` when `user` is not empty; the answer's bytes go into
    // `response` unconverted, since they may hold secrets the caller wipes.
    // Same results as GetURLToFile; the HTTP status is GetResponseCode().
    int Post(const std::string& url, const std::string& contentType, const std::string& body, const std::string& user,
             const std::string& password, const std::string& acceptType, std::string& response);

    // The HTTP status of the last completed transfer, 0 when there was none.
    long GetResponseCode() const;

    // libcurl's text for `code`; -1 is described as CURLE_FAILED_INIT.
    wxString GetErrorText(int code) const;

    bool HasHandle() const { return handle != nullptr; }

private:
    CURL* handle = nullptr;
    // Whether curl_global_init succeeded, so that only a successful call is
    // balanced by curl_global_cleanup.
    bool globalReady = false;
};
