#include "Common/EasyCurl.h"

#include <cstdio>
#include <string>

#include <curl/curl.h>
#include <wx/crt.h>
#include <wx/log.h>

namespace {

// Body of a file request: written as it arrives. Returning fewer bytes than
// offered makes libcurl abort with CURLE_WRITE_ERROR.
size_t WriteToFile(char* data, size_t size, size_t count, void* stream)
{
    FILE* file = static_cast<FILE*>(stream);
    if (file == nullptr || std::ferror(file))
        return 0;
    return std::fwrite(data, 1, size * count, file);
}

// Body of a text request: the raw bytes are collected and converted once the
// transfer ends, so that a multibyte character split between two chunks is
// not lost.
size_t WriteToText(char* data, size_t size, size_t count, void* target)
{
    std::string* bytes = static_cast<std::string*>(target);
    if (bytes == nullptr)
        return 0;
    bytes->append(data, size * count);
    return size * count;
}

// The platform's narrow encoding for URLs; libcurl wants 8-bit text.
std::string NarrowText(const wxString& text)
{
    const wxCharBuffer buffer = text.mb_str(wxConvLibc);
    return buffer.data() ? std::string(buffer.data(), buffer.length()) : std::string();
}

wxString WideText(const std::string& bytes)
{
    if (bytes.empty())
        return wxString();
    wxString text(bytes.data(), wxConvLibc, bytes.size());
    // Bytes that are not valid in the narrow encoding: keep them readable
    // rather than dropping the whole body.
    if (text.empty())
        text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    return text;
}

} // namespace

EasyCurl::EasyCurl()
{
    globalReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    if (globalReady)
        handle = curl_easy_init();
    if (handle == nullptr)
        wxLogError("Failed to initialise CURL!");
}

EasyCurl::~EasyCurl()
{
    if (handle != nullptr)
        curl_easy_cleanup(handle);
    if (globalReady)
        curl_global_cleanup();
}

int EasyCurl::GetURLToFile(const wxString& url, const wxString& filePath, const wxString& acceptType)
{
    if (handle == nullptr)
        return -1;

    const std::string narrowUrl = NarrowText(url);
    curl_slist* headers = nullptr;
    // The header list belongs to this request only: it is taken off the
    // handle before it is freed, so no later request sends it again.
    auto releaseHeaders = [&]() {
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
        curl_slist_free_all(headers);
        headers = nullptr;
    };

    CURLcode code = curl_easy_setopt(handle, CURLOPT_URL, narrowUrl.c_str());
    if (code == CURLE_OK)
        code = curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    if (code == CURLE_OK) {
        if (!acceptType.empty()) {
            const std::string line = "Accept: " + NarrowText(acceptType);
            headers = curl_slist_append(nullptr, line.c_str());
            if (headers == nullptr)
                code = CURLE_OUT_OF_MEMORY;
        }
        if (code == CURLE_OK)
            code = curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    }
    if (code == CURLE_OK)
        code = curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteToFile);
    if (code != CURLE_OK) {
        releaseHeaders();
        return code;
    }

    FILE* file = wxFopen(filePath, "wb");
    if (file == nullptr) {
        releaseHeaders();
        return -1;
    }
    code = curl_easy_setopt(handle, CURLOPT_WRITEDATA, file);
    if (code == CURLE_OK)
        code = curl_easy_perform(handle);
    // The handle must not keep a stream that is about to be closed.
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
    std::fclose(file);
    releaseHeaders();
    return code;
}

int EasyCurl::GetURLToString(const wxString& url, wxString& text)
{
    if (handle == nullptr)
        return -1;

    const std::string narrowUrl = NarrowText(url);
    CURLcode code = curl_easy_setopt(handle, CURLOPT_URL, narrowUrl.c_str());
    if (code == CURLE_OK)
        code = curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteToText);
    if (code != CURLE_OK)
        return code;

    text.clear();
    std::string bytes;
    code = curl_easy_setopt(handle, CURLOPT_WRITEDATA, &bytes);
    if (code == CURLE_OK)
        code = curl_easy_perform(handle);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
    text = WideText(bytes);
    return code;
}

wxString EasyCurl::GetErrorText(int code) const
{
    const CURLcode curlCode = code < 0 ? CURLE_FAILED_INIT : static_cast<CURLcode>(code);
    return wxString::FromUTF8(curl_easy_strerror(curlCode));
}
