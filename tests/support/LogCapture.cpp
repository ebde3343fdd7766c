#include "support/LogCapture.h"

LogCapture::LogCapture()
{
    previous = wxLog::SetActiveTarget(this);
    previousLevel = wxLog::GetLogLevel();
    wxLog::SetLogLevel(wxLOG_Max);
    wxLog::SetVerbose(true);
}

LogCapture::~LogCapture()
{
    wxLog::SetActiveTarget(previous);
    wxLog::SetLogLevel(previousLevel);
}

void LogCapture::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&)
{
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back({level, msg});
}

std::vector<LogEntry> LogCapture::Entries() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return entries;
}

std::vector<wxString> LogCapture::Texts(wxLogLevel level) const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<wxString> texts;
    for (const auto& e : entries)
        if (e.level == level)
            texts.push_back(e.text);
    return texts;
}

bool LogCapture::Contains(wxLogLevel level, const wxString& text) const
{
    for (const auto& t : Texts(level))
        if (t == text)
            return true;
    return false;
}

wxString LogCapture::Dump() const
{
    std::lock_guard<std::mutex> lock(mutex);
    wxString all;
    for (const auto& e : entries)
        all << "[" << static_cast<int>(e.level) << "] " << e.text << "\n";
    return all;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    entries.clear();
}
