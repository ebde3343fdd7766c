// The latest progress message of work on another thread: set there, read by
// the window's timer.
#pragma once

#include <mutex>

#include <wx/string.h>

class ThreadMessage {
public:
    void Set(const wxString& text)
    {
        std::lock_guard<std::mutex> lock(guard);
        message = text;
    }
    wxString Get()
    {
        std::lock_guard<std::mutex> lock(guard);
        return message;
    }

private:
    std::mutex guard;
    wxString message;
};
