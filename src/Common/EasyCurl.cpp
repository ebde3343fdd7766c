#include "Common/EasyCurl.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Common/CurlLibrary.h"
#include "Common/FileOverwrite.h"
#include "Common/Utf8.h"
#include "platform/SystemPath.h"

#include <wx/log.h>
#include <wx/utils.h>

// The text a request's body goes to, and the bytes it may have.
struct BoundedText {
    std::string& bytes;
    long long largest;
    bool tooLarge = false;
};

namespace {

std::atomic<bool (*)()> processCancelCheck{nullptr};
thread_local TransferRunner* threadRunner = nullptr;

// A development setting: the CA certificate (PEM) of a local test service
// that serves HTTPS. It adds trust through an explicit file; verification of
// peer and host name stays on.
const char* const kCAFileVariable = "QUILLVAULT_CA_FILE";

// The file a request's body goes to, the errno of the first write that
// failed, and the bytes the body may still have.
struct ResponseSink {
    FILE* file;
    long long room;
    int error = 0;
    bool tooLarge = false;
};

// Body of a file request: written as it arrives. Returning fewer bytes than
// offered makes libcurl abort with CURLE_WRITE_ERROR.
size_t WriteToFile(char* data, size_t size, size_t count, void* stream)
{
    ResponseSink* sink = static_cast<ResponseSink*>(stream);
    if (sink == nullptr || sink->error != 0)
        return 0;
    if (static_cast<long long>(size * count) > sink->room) {
        sink->tooLarge = true;
        return 0;
    }
    sink->room -= static_cast<long long>(size * count);
    errno = 0;
    const size_t written = std::fwrite(data, 1, size * count, sink->file);
    if (written != size * count)
        sink->error = errno != 0 ? errno : EIO;
    return written;
}

// Body of a text request: the raw bytes are collected and converted once the
// transfer ends, so that a multibyte character split between two chunks is
// not lost.
size_t WriteToText(char* data, size_t size, size_t count, void* target)
{
    BoundedText* sink = static_cast<BoundedText*>(target);
    if (sink == nullptr)
        return 0;
    if (static_cast<long long>(sink->bytes.size() + size * count) > sink->largest) {
        sink->tooLarge = true;
        return 0;
    }
    sink->bytes.append(data, size * count);
    return size * count;
}

// The platform's narrow encoding for URLs; libcurl wants 8-bit text.
std::string NarrowText(const wxString& text)
{
    const wxCharBuffer buffer = text.mb_str(wxConvLibc);
    return buffer.data() ? std::string(buffer.data(), buffer.length()) : std::string();
}

} // namespace

wxString BodyText(const std::string& bytes)
{
    // The service's bodies are UTF-8, whatever the C library's encoding (an
    // ANSI code page on Windows); its decoder let through sequences up to
    // U+7FFFFFFF, which are no Unicode and on which the toolkit asserts.
    if (IsValidUtf8(bytes))
        return wxString::FromUTF8(bytes.data(), bytes.size());
    // Bytes that are not UTF-8: kept readable, one character a byte
    // (Latin-1), rather than dropping the whole body.
    wxString text;
    text.reserve(bytes.size());
    for (const char byte : bytes)
        text += static_cast<wchar_t>(static_cast<unsigned char>(byte));
    return text;
}

namespace {

void WipeBytes(std::string& bytes)
{
    std::fill(bytes.begin(), bytes.end(), ' ');
    bytes.clear();
}

// The header lines of one request. They are taken off the handle before they
// are freed, so no later request sends them again; a line that carried a
// credential is overwritten first.
class HeaderList {
public:
    HeaderList(const CurlLibrary& curl, CURL* handle) : curl(curl), handle(handle) {}
    ~HeaderList()
    {
        curl.easySetopt(handle, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
        for (curl_slist* item = list; item != nullptr && secrets; item = item->next)
            std::fill(item->data, item->data + std::char_traits<char>::length(item->data), ' ');
        curl.slistFreeAll(list);
    }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;

    CURLcode Add(const std::string& line)
    {
        curl_slist* grown = curl.slistAppend(list, line.c_str());
        if (grown == nullptr)
            return CURLE_OUT_OF_MEMORY;
        list = grown;
        return CURLE_OK;
    }
    CURLcode AddSecret(std::string line)
    {
        secrets = true;
        const CURLcode code = Add(line);
        WipeBytes(line);
        return code;
    }
    CURLcode Attach() { return curl.easySetopt(handle, CURLOPT_HTTPHEADER, list); }

private:
    const CurlLibrary& curl;
    CURL* handle;
    curl_slist* list = nullptr;
    bool secrets = false;
};

} // namespace

// libcurl calls it about once a second while a transfer waits, and more often
// while data flows; a non-zero answer ends the transfer.
struct EasyCurlProgress {
    static int Check(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        EasyCurl* curl = static_cast<EasyCurl*>(self);
        return !curl->finishOnceSent && curl->CancelWanted() ? 1 : 0;
    }
};

EasyCurl::EasyCurl()
{
    curl = LoadCurlLibrary(&loadError);
    if (curl != nullptr)
        globalReady = curl->globalInit(CURL_GLOBAL_ALL) == CURLE_OK;
    if (globalReady)
        handle = curl->easyInit();
    if (handle == nullptr) {
        wxLogError("Failed to initialise CURL!");
        if (!loadError.empty())
            wxLogError("%s", wxString::FromUTF8(loadError));
        return;
    }
    // Timeouts must not rely on signals: transfers run on worker threads.
    curl->easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl->easySetopt(handle, CURLOPT_ERRORBUFFER, errorDetail);
    curl->easySetopt(handle, CURLOPT_XFERINFOFUNCTION, EasyCurlProgress::Check);
    curl->easySetopt(handle, CURLOPT_XFERINFODATA, this);
    curl->easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
    wxString caFile;
    if (wxGetEnv(kCAFileVariable, &caFile) && !caFile.empty())
        curl->easySetopt(handle, CURLOPT_CAINFO, platform::PathForCurl(caFile).c_str());
    SetLimits(limits);
}

void EasyCurl::SetLimits(const TransferLimits& newLimits)
{
    limits = newLimits;
    if (handle == nullptr)
        return;
    curl->easySetopt(handle, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl->easySetopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits.slowestBytesPerSecond);
    curl->easySetopt(handle, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
}

void EasyCurl::SetCancelCheck(std::function<bool()> check)
{
    cancelCheck = std::move(check);
}

void EasyCurl::SetProcessCancelCheck(bool (*check)())
{
    processCancelCheck = check;
}

void EasyCurl::SetThreadRunner(TransferRunner* newRunner)
{
    threadRunner = newRunner;
}

bool EasyCurl::CancelWanted()
{
    bool (*processCheck)() = processCancelCheck;
    TransferRunner* running = runner;
    if (cancelFlag || (processCheck && processCheck()) || (running && running->CancelRequested()) ||
        (cancelCheck && cancelCheck()))
        lastCancelled = true;
    return lastCancelled;
}

int EasyCurl::Perform()
{
    lastCancelled = false;
    lastStalled = false;
    lastOverTime = false;
    lastTooLarge = -1;
    errorDetail[0] = '\0';
    CURLcode result = CURLE_ABORTED_BY_CALLBACK; // nothing is sent once cancelled
    if (!CancelWanted())
        result =
            static_cast<CURLcode>(RunOnThreadRunner([this] { return static_cast<int>(curl->easyPerform(handle)); }));
    lastStalled = result == CURLE_OPERATION_TIMEDOUT && std::strncmp(errorDetail, "Operation too slow", 18) == 0;
    lastOverTime = result == CURLE_OPERATION_TIMEDOUT && std::strncmp(errorDetail, "Operation timed out", 19) == 0;
    lastCode = result;
    return result;
}

bool EasyCurl::WaitUntil(const std::function<bool()>& ready, long seconds)
{
    lastCancelled = false;
    const auto poll = [this, &ready, seconds] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            if (CancelWanted())
                return 0;
            if (ready())
                return 1;
            if (std::chrono::steady_clock::now() >= end)
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
    return RunOnThreadRunner(poll) == 1;
}

int EasyCurl::PerformWithin(long seconds)
{
    overallLimit = seconds > 0 ? seconds : 0;
    int code = curl->easySetopt(handle, CURLOPT_TIMEOUT, overallLimit);
    if (code == CURLE_OK)
        code = Perform();
    curl->easySetopt(handle, CURLOPT_TIMEOUT, 0L);
    return code;
}

int EasyCurl::PerformText(BoundedText& sink)
{
    const int code = PerformWithin(limits.textSeconds);
    if (sink.tooLarge)
        lastTooLarge = sink.largest;
    return code;
}

int EasyCurl::RunOnThreadRunner(const std::function<int()>& work)
{
    if (!threadRunner)
        return work();
    runner = threadRunner;
    const int result = threadRunner->Run(work);
    runner = nullptr;
    return result;
}

EasyCurl::~EasyCurl()
{
    if (handle != nullptr)
        curl->easyCleanup(handle);
    if (globalReady)
        curl->globalCleanup();
}

int EasyCurl::GetURLToFile(const wxString& url, const wxString& filePath, const wxString& acceptType,
                           const std::string& authorization, long long largestBody, long overallSeconds)
{
    return RequestToFile(url, filePath, acceptType, authorization, largestBody, overallSeconds, nullptr, std::string());
}

int EasyCurl::PostToFile(const wxString& url, const std::string& contentType, const std::string& body,
                         const wxString& filePath, const wxString& acceptType, const std::string& authorization)
{
    // The answer to a write is one record: bounded as a page is.
    return RequestToFile(url, filePath, acceptType, authorization, -1, limits.pageSeconds, &body, contentType);
}

int EasyCurl::RequestToFile(const wxString& url, const wxString& filePath, const wxString& acceptType,
                            const std::string& authorization, long long largestBody, long overallSeconds,
                            const std::string* postBody, const std::string& contentType)
{
    if (handle == nullptr)
        return -1;

    const std::string narrowUrl = NarrowText(url);
    HeaderList headers(*curl, handle);
    CURLcode code = curl->easySetopt(handle, CURLOPT_URL, narrowUrl.c_str());
    if (code == CURLE_OK && postBody == nullptr)
        code = curl->easySetopt(handle, CURLOPT_HTTPGET, 1L);
    if (code == CURLE_OK && postBody != nullptr)
        code = curl->easySetopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
    if (code == CURLE_OK && postBody != nullptr)
        code = curl->easySetopt(handle, CURLOPT_POSTFIELDS, postBody->data());
    if (code == CURLE_OK && postBody != nullptr && !contentType.empty())
        code = headers.Add("Content-Type: " + contentType);
    if (code == CURLE_OK)
        code = curl->easySetopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    if (code == CURLE_OK && !acceptType.empty())
        code = headers.Add("Accept: " + NarrowText(acceptType));
    if (code == CURLE_OK && !authorization.empty())
        code = headers.AddSecret("Authorization: " + authorization);
    if (code == CURLE_OK)
        code = headers.Attach();
    if (code == CURLE_OK)
        code = curl->easySetopt(handle, CURLOPT_WRITEFUNCTION, WriteToFile);
    if (code != CURLE_OK)
        return code;

    fileError = 0;
    FILE* file = OpenForOverwrite(filePath);
    if (file == nullptr) {
        fileError = errno;
        return -1;
    }
    const long long largest = largestBody >= 0 ? largestBody : limits.largestFile;
    ResponseSink sink{file, largest};
    code = curl->easySetopt(handle, CURLOPT_WRITEDATA, &sink);
    if (code == CURLE_OK)
        code = static_cast<CURLcode>(PerformWithin(overallSeconds));
    if (sink.tooLarge)
        lastTooLarge = largest;
    // The handle must not keep a stream that is about to be closed, nor a
    // body that belongs to the caller.
    curl->easySetopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
    if (postBody != nullptr) {
        curl->easySetopt(handle, CURLOPT_POSTFIELDS, static_cast<char*>(nullptr));
        curl->easySetopt(handle, CURLOPT_HTTPGET, 1L);
    }
    // The last buffered bytes reach the file only now: a full disk may show
    // here, after a transfer that went well.
    const int closeError = CloseOverwritten(file);
    if (sink.error == 0)
        sink.error = closeError;
    if (sink.error != 0 && (code == CURLE_OK || code == CURLE_WRITE_ERROR)) {
        fileError = sink.error;
        return -1;
    }
    return code;
}

int EasyCurl::Post(const std::string& url, const std::string& contentType, const std::string& body,
                   const std::string& user, const std::string& password, const std::string& acceptType,
                   std::string& response)
{
    WipeBytes(response);
    if (handle == nullptr)
        return -1;

    HeaderList headers(*curl, handle);
    CURLcode code = curl->easySetopt(handle, CURLOPT_URL, url.c_str());
    if (code == CURLE_OK)
        code = curl->easySetopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    // The body is not copied into libcurl, so no copy of a secret outlives
    // the caller's; the handle lets go of it before returning.
    if (code == CURLE_OK)
        code = curl->easySetopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    if (code == CURLE_OK)
        code = curl->easySetopt(handle, CURLOPT_POSTFIELDS, body.c_str());
    if (code == CURLE_OK && !contentType.empty())
        code = headers.Add("Content-Type: " + contentType);
    if (code == CURLE_OK && !acceptType.empty())
        code = headers.Add("Accept: " + acceptType);
    if (code == CURLE_OK)
        code = headers.Attach();
    if (code == CURLE_OK && !user.empty()) {
        code = curl->easySetopt(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        if (code == CURLE_OK)
            code = curl->easySetopt(handle, CURLOPT_USERNAME, user.c_str());
        if (code == CURLE_OK)
            code = curl->easySetopt(handle, CURLOPT_PASSWORD, password.c_str());
    }
    BoundedText sink{response, limits.largestText};
    if (code == CURLE_OK)
        code = curl->easySetopt(handle, CURLOPT_WRITEFUNCTION, WriteToText);
    if (code == CURLE_OK)
        code = curl->easySetopt(handle, CURLOPT_WRITEDATA, &sink);
    if (code == CURLE_OK)
        code = static_cast<CURLcode>(PerformText(sink));

    curl->easySetopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
    curl->easySetopt(handle, CURLOPT_POSTFIELDS, static_cast<char*>(nullptr));
    curl->easySetopt(handle, CURLOPT_USERNAME, static_cast<char*>(nullptr));
    curl->easySetopt(handle, CURLOPT_PASSWORD, static_cast<char*>(nullptr));
    curl->easySetopt(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NONE));
    curl->easySetopt(handle, CURLOPT_HTTPGET, 1L);
    return code;
}

long EasyCurl::GetResponseCode() const
{
    long status = 0;
    if (handle == nullptr || curl->easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        return 0;
    return status;
}

long EasyCurl::GetRetryAfterSeconds() const
{
    curl_off_t seconds = 0;
    if (handle == nullptr || curl->easyGetinfo(handle, CURLINFO_RETRY_AFTER, &seconds) != CURLE_OK || seconds < 0)
        return 0;
    return static_cast<long>(std::min<curl_off_t>(seconds, 1L << 30));
}

int EasyCurl::GetURLToString(const wxString& url, wxString& text)
{
    if (handle == nullptr)
        return -1;

    const std::string narrowUrl = NarrowText(url);
    CURLcode code = curl->easySetopt(handle, CURLOPT_URL, narrowUrl.c_str());
    if (code == CURLE_OK)
        code = curl->easySetopt(handle, CURLOPT_HTTPGET, 1L);
    if (code == CURLE_OK)
        code = curl->easySetopt(handle, CURLOPT_WRITEFUNCTION, WriteToText);
    if (code != CURLE_OK)
        return code;

    text.clear();
    std::string bytes;
    BoundedText sink{bytes, limits.largestText};
    code = curl->easySetopt(handle, CURLOPT_WRITEDATA, &sink);
    if (code == CURLE_OK)
        code = static_cast<CURLcode>(PerformText(sink));
    curl->easySetopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
    text = BodyText(bytes);
    return code;
}

wxString EasyCurl::GetErrorText(int code) const
{
    if (code > 0 && code == lastCode) {
        if (code == CURLE_ABORTED_BY_CALLBACK && lastCancelled)
            return "Cancelled while waiting for the server.";
        if (code == CURLE_WRITE_ERROR && lastTooLarge >= 0)
            return wxString::Format("The server sent more than %lld bytes.", lastTooLarge);
        if (code == CURLE_OPERATION_TIMEDOUT && lastOverTime)
            return wxString::Format("The server did not finish its answer within %ld seconds.", overallLimit);
        if (code == CURLE_OPERATION_TIMEDOUT && lastStalled)
            return wxString::Format("The server stopped answering: less than %ld bytes a second arrived for %ld "
                                    "seconds.",
                                    limits.slowestBytesPerSecond, limits.stallSeconds);
        if (code == CURLE_OPERATION_TIMEDOUT)
            return wxString::Format("No connection to the server within %ld seconds.", limits.connectSeconds);
    }
    if (curl == nullptr)
        return wxString::FromUTF8("The network library could not be loaded: " + loadError);
    const CURLcode curlCode = code < 0 ? CURLE_FAILED_INIT : static_cast<CURLcode>(code);
    return wxString::FromUTF8(curl->easyStrerror(curlCode));
}
