// A thin wrapper around one libcurl easy handle: blocking GET requests whose
// body goes into a file or a text.
#pragma once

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
    int GetURLToFile(const wxString& url, const wxString& filePath, const wxString& acceptType);
    int GetURLToString(const wxString& url, wxString& text);

    // libcurl's text for `code`; -1 is described as CURLE_FAILED_INIT.
    wxString GetErrorText(int code) const;

    bool HasHandle() const { return handle != nullptr; }

private:
    CURL* handle = nullptr;
    // Whether curl_global_init succeeded, so that only a successful call is
    // balanced by curl_global_cleanup.
    bool globalReady = false;
};
