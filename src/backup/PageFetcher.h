// Data requests of a backup run sent side by side: up to N at once, each on
// a lane of its own (a client of the company with its own transfer and
// response file), each waiting its turn at the request pacer. The run's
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
    // How a request ended.
    struct Answer {
        bool ok = false;
        bool throttled = false;
        // It went out (a stop may have held it back).
        bool sent = false;
        // Its answer is in this file until the lane is released.
        wxString responsePath;
    };

    PageFetcher(QBOnline& client, int lanes);
    // Ends the requests in flight and waits for the lanes.
    ~PageFetcher();
    PageFetcher(const PageFetcher&) = delete;
    PageFetcher& operator=(const PageFetcher&) = delete;

    // A free lane, or -1 when every lane is busy.
    int FreeLane() const;
    bool AnyBusy() const;
    // Sends `query` on `lane` (a free one) with its answer in JSON or XML.
    void Send(int lane, const wxString& query, bool json);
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

    QBOnline& client;
    std::vector<std::unique_ptr<Lane>> lanes;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::atomic<bool> stopping{false};
    bool closing = false;
};
