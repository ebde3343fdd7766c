// A thin wrapper around one libcurl easy handle: blocking GET requests whose
// body goes into a file or a text. Every transfer is bounded: it ends when no
// connection is made in time, when nothing arrives for too long, or when it
// is cancelled.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include <wx/string.h>

typedef void CURL;
struct CurlLibrary;
struct BoundedText;

// The text of an answer's bytes in the platform's narrow encoding; bytes
// that are not valid there, or decode to no Unicode character, are read as
// ISO-8859-1 so that the text stays readable.
wxString BodyText(const std::string& bytes);

// How long a transfer may wait before it gives up, in seconds.
struct TransferLimits {
    long connectSeconds = 20; // to reach the server (name, TCP and TLS)
    // Below the slowest speed, once connected. The time before the answer
    // begins counts too, and the service works on a request for up to 120
    // seconds before it gives up on it.
    long stallSeconds = 130;
    // Bytes a second: a server that sends less for the whole stall span is
    // stalling, whether it sends nothing or trickles a few bytes to keep the
    // connection open.
    long slowestBytesPerSecond = 100;
    // A text request (a token, the version list) in all: its answer is
    // small, so one that takes longer is kept going by a server that
    // trickles it; a renewal that is let finish despite a cancel ends too.
    long textSeconds = 150;
    // A data page in all, when its request asks for this limit: the largest
    // page the service sends arrives within a minute or two on the slowest
    // line it serves, so one that takes longer is being kept going.
    long pageSeconds = 900;
    // The most bytes a body may have. More is no answer of the service but a
    // server that sends without end, which would fill the memory (a text) or
    // the disk (a page or an attachment file).
    long long largestText = 4LL << 20;
    long long largestFile = 1LL << 30;
};

// Runs the transfers of the thread that installed it, for a thread that must
// keep serving something else while a transfer waits, such as a window's.
class TransferRunner {
public:
    virtual ~TransferRunner() = default;
    // Calls `perform` (on any thread) and returns its result once it is done.
    virtual int Run(const std::function<int()>& perform) = 0;
    // Whether the transfer in flight should end; called on the thread that
    // runs it.
    virtual bool CancelRequested() const = 0;
};

class EasyCurl {
public:
    EasyCurl();
    ~EasyCurl();
    EasyCurl(const EasyCurl&) = delete;
    EasyCurl& operator=(const EasyCurl&) = delete;

    // 0 when the transfer completed (whatever the HTTP status), -1 when nothing
    // was sent (no handle, or the file could not be opened) or the body could
    // not be written whole (GetFileError says why), otherwise the libcurl
    // result code. An empty `acceptType` sends no Accept line of ours,
    // and never the one of an earlier request.
    // `authorization`, when not empty, is sent as the Authorization header
    // of this request only (a Bearer token, say). `largestBody`, when not
    // negative, replaces the limits' largestFile for this request.
    // `overallSeconds`, when positive, bounds the whole transfer (a data
    // page's pageSeconds); otherwise it takes as long as the body keeps
    // coming above the slowest speed (an attachment of any size).
    int GetURLToFile(const wxString& url, const wxString& filePath, const wxString& acceptType,
                     const std::string& authorization = std::string(), long long largestBody = -1,
                     long overallSeconds = 0);
    int GetURLToString(const wxString& url, wxString& text);
    // A POST of `body` (of `contentType`) whose answer goes into a file, as
    // GetURLToFile's does, within the limits' pageSeconds; same results.
    int PostToFile(const wxString& url, const std::string& contentType, const std::string& body,
                   const wxString& filePath, const wxString& acceptType, const std::string& authorization);

    // A POST of `body` (of `contentType`) with HTTP Basic authentication as
    // `user`/`password` when `user` is not empty; the answer's bytes go into
    // `response` unconverted, since they may hold secrets the caller wipes.
    // Same results as GetURLToFile; the HTTP status is GetResponseCode().
    int Post(const std::string& url, const std::string& contentType, const std::string& body, const std::string& user,
             const std::string& password, const std::string& acceptType, std::string& response);

    // The HTTP status of the last completed transfer, 0 when there was none.
    long GetResponseCode() const;
    // The seconds the last answer's Retry-After header asks the client to
    // wait (a date is counted from now), 0 when it has none.
    long GetRetryAfterSeconds() const;

    // libcurl's text for `code`; -1 is described as CURLE_FAILED_INIT. When
    // the last transfer ended with `code` at a time limit or by a cancel, the
    // text says which limit, or that it was cancelled.
    wxString GetErrorText(int code) const;

    bool HasHandle() const { return handle != nullptr; }

    void SetLimits(const TransferLimits& limits);
    const TransferLimits& GetLimits() const { return limits; }

    // A transfer in flight ends, with CURLE_ABORTED_BY_CALLBACK, within about
    // a second once `check` returns true (or Cancel() was called). `check`
    // runs on the thread that makes the request; an empty one clears it.
    void SetCancelCheck(std::function<bool()> check);
    // Safe from any thread and from a signal handler; stays in force, for
    // every later request too, until ResetCancel().
    void Cancel() { cancelFlag = true; }
    void ResetCancel() { cancelFlag = false; }
    // Whether the last transfer ended because it was cancelled.
    bool WasCancelled() const { return lastCancelled; }
    // While set, a cancel still keeps a request from being sent, but one
    // already sent runs to its end (within the limits): for requests whose
    // answer is the only copy of what the service now holds, such as a
    // renewed token.
    void SetFinishOnceSent(bool finish) { finishOnceSent = finish; }
    // Waits as a transfer does, with the window kept served and the cancel
    // honoured, until `ready` returns true: it is called at once and then
    // every tenth of a second, for at most `seconds`. False when the time ran
    // out or the wait was cancelled (WasCancelled() tells which).
    bool WaitUntil(const std::function<bool()>& ready, long seconds);
    // errno of the last file request whose file could not be opened or
    // written, else 0.
    int GetFileError() const { return fileError; }
    // A check that every object of the process consults, such as the
    // command line's signal flag; must be safe to call from any thread.
    static void SetProcessCancelCheck(bool (*check)());
    // The runner of this thread's transfers, or none (nullptr): a transfer
    // then runs right here.
    static void SetThreadRunner(TransferRunner* runner);

private:
    friend struct EasyCurlProgress;
    // GET (no `postBody`) or POST into a file.
    int RequestToFile(const wxString& url, const wxString& filePath, const wxString& acceptType,
                      const std::string& authorization, long long largestBody, long overallSeconds,
                      const std::string* postBody, const std::string& contentType);
    // The transfer itself, with the limits and the cancel of every request.
    int Perform();
    // Perform bounded in time as a whole (0: not).
    int PerformWithin(long seconds);
    // Perform for a request whose body is a text: bounded in time as a whole.
    int PerformText(BoundedText& sink);
    bool CancelWanted();
    // Runs `work` through this thread's runner, if it has one.
    int RunOnThreadRunner(const std::function<int()>& work);

    TransferLimits limits;
    std::function<bool()> cancelCheck;
    // The runner of the transfer in flight, for checks on another thread.
    std::atomic<TransferRunner*> runner{nullptr};
    std::atomic<bool> cancelFlag{false};
    bool lastCancelled = false;
    std::atomic<bool> finishOnceSent{false};
    bool lastStalled = false;
    bool lastOverTime = false;   // a request ran past its overall limit
    long overallLimit = 0;       // that limit, in seconds (0: none)
    long long lastTooLarge = -1; // the body limit the last transfer ran into
    int fileError = 0;
    int lastCode = 0;
    char errorDetail[256] = {}; // CURL_ERROR_SIZE

    const CurlLibrary* curl = nullptr;
    std::string loadError;
    CURL* handle = nullptr;
    // Whether curl_global_init succeeded, so that only a successful call is
    // balanced by curl_global_cleanup.
    bool globalReady = false;
};
