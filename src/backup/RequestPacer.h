// The service lets an application send at most ten data requests a second,
// and 500 a minute, to one company, and have at most ten of them in
// progress. Runs may send several requests at once and may follow each other
// at once: every data request of this process waits its turn here, keyed by
// the company's ID, so that the requests to one company stay within the
// service's rates.
#pragma once

#include <chrono>
#include <functional>

#include <wx/string.h>

class RequestPacer {
public:
    // A little under the limits, since the service counts arrivals, which
    // the network may bring closer together than they were sent, and since
    // a connect's request to the company comes unpaced right before a run:
    // at most `kPerSecond` starts in any `kSecondWindow`, and `kPerMinute`
    // in any minute.
    static constexpr int kPerSecond = 9;
    static constexpr std::chrono::milliseconds kSecondWindow{1100};
    static constexpr int kPerMinute = 480;

    // Waits until a request to `company` may start, and counts it as
    // started. False, with nothing counted, when `stop` returned true
    // meanwhile (it is asked every tenth of a second).
    static bool WaitTurn(const wxString& company, const std::function<bool()>& stop = nullptr);
    // The service throttled a request to `company`: no request to it starts
    // before `until`.
    static void HoldUntil(const wxString& company, std::chrono::steady_clock::time_point until);
};
