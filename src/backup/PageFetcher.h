// The requests of a backup run sent side by side: up to N at once, each on
// a lane of its own (a client of the company with its own transfer and
// response file), each data request waiting its turn at the request pacer
// (an attachment file comes from the storage host, which is not paced). The run's
// thread hands requests out and takes their answers back; nothing but the
// transfer happens on a lane, and what a lane logs is told again on the
// run's thread when its answer is taken.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/log.h>
#include <wx/string.h>

class QBOnline;

class PageFetcher {
public:
    // One request.
    struct Job {
        enum class Kind {
            Query,       // `text` is the query, answered in JSON or XML
            CompanyInfo, // answered in JSON or XML
            DownloadURL, // a fresh address of the file of Attachable `text`
            File,        // the file at address `text` into `filePath`, at most `size` bytes (-1: any)
            Batch,       // a batch request of queries, `body` its JSON
        } kind = Kind::Query;
        wxString text;
        std::string body;
        bool json = false;
        wxString filePath;
        long long size = -1;
    };
    // How a request ended.
    struct Answer {
        bool ok = false;
        bool throttled = false;
        // A throttled answer's Retry-After in seconds; 0 when it had none.
        long retryAfterSeconds = 0;
        // It went out (a stop may have held it back).
        bool sent = false;
        // Its answer is in this file until the lane is released.
        wxString responsePath;
        // The company's name in its information; the address a DownloadURL got.
        wxString received;
        // A File's transfer: its result (0: completed, whatever the status),
        // the HTTP status, why it failed, and whether it was cancelled.
        int code = 0;
        long status = 0;
        wxString errorText;
        int fileError = 0;
        bool cancelled = false;
    };

    PageFetcher(QBOnline& client, int lanes);
    // Ends the requests in flight and waits for the lanes.
    ~PageFetcher();
    PageFetcher(const PageFetcher&) = delete;
    PageFetcher& operator=(const PageFetcher&) = delete;

    // A free lane, or -1 when every lane is busy.
    int FreeLane() const;
    bool AnyBusy() const;
    // Sends `job` on `lane` (a free one).
    void Send(int lane, const Job& job);
    // Sends a batch request of queries (its JSON body) on `lane`, a free one.
    void SendBatch(int lane, const std::string& body);
    // Waits at most `wait` for a lane to finish its request: that lane, or -1.
    int WaitFinished(std::chrono::milliseconds wait);
    // The answer of a finished lane; what the lane logged meanwhile is logged
    // now. The lane stays busy until it is released.
    Answer Take(int lane);
    void Release(int lane);
    // Every request in flight ends within a second, and no request starts.
    // What the lanes log meanwhile is not told.
    void StopAll();

private:
    struct Lane;
    void Work(Lane& lane);
    // Sends `job` on `lane`'s client and reads how it ended.
    static void Perform(QBOnline& lane, const Job& job, Answer& answer);

    QBOnline& client;
    std::vector<std::unique_ptr<Lane>> lanes;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::atomic<bool> stopping{false};
    bool closing = false;
};
