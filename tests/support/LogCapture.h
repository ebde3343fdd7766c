// A log target that records every entry (level and text) so that tests can
// assert exact messages. Installed for the lifetime of the object.
#pragma once

#include <mutex>
#include <vector>

#include <wx/log.h>

struct LogEntry {
    wxLogLevel level;
    wxString text;
};

class LogCapture : public wxLog {
public:
    LogCapture();
    ~LogCapture() override;

    std::vector<LogEntry> Entries() const;
    // Texts of the entries of one level, in order.
    std::vector<wxString> Texts(wxLogLevel level) const;
    std::vector<wxString> Errors() const { return Texts(wxLOG_Error); }
    std::vector<wxString> Warnings() const { return Texts(wxLOG_Warning); }
    bool Contains(wxLogLevel level, const wxString& text) const;
    // Every entry's text, joined, for failure messages.
    wxString Dump() const;
    void Clear();

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    mutable std::mutex mutex;
    std::vector<LogEntry> entries;
    wxLog* previous;
    wxLogLevel previousLevel;
};
