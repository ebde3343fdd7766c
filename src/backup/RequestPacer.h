// The service lets an application send at most ten data requests a second,
// and 500 a minute, to one company. A run that saves XML beside JSON or CSV
// sends two requests per page, and runs may follow each other at once: every
// data request of this process waits its turn here, keyed by the company's
// ID, so that the requests to one company start at least `kRequestSpacing`
// apart.
#pragma once

#include <chrono>

#include <wx/string.h>

class RequestPacer {
public:
    // 480 a minute: a little under the limit, since the service counts
    // arrivals, which the network may bring closer together than they were
    // sent.
    static constexpr std::chrono::milliseconds kRequestSpacing{125};

    // Waits until a request to `company` may start, and counts it as started.
    static void WaitTurn(const wxString& company);
};
