// The backup run's listener on the terminal: a progress bar redrawn in place
// (entity, page, files so far, elapsed time) when standard output is a
// terminal, plain lines otherwise; Ctrl+C and SIGTERM become the cancel flag.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <wx/string.h>

#include "backup/BackupListener.h"
#include "platform/FolderWatch.h"

class ProgressDisplay : public BackupListener {
public:
    // Files are recognised by `namePart` (the company's part of every file
    // name) and `extension` in `outputFolder`.
    ProgressDisplay(const wxString& outputFolder, const wxString& namePart, const wxString& extension);
    ~ProgressDisplay() override;
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    void Start();
    // Stops the redraws and removes the bar.
    void Finish();

    void SetMessage(wxString text) override;
    bool IsCancelled() override;
    void QueueWorkerEvent(int value) override;

    // "m:ss" or "h:mm:ss".
    static wxString FormatElapsed(std::chrono::seconds elapsed);

private:
    void PollFilesLocked();
    void NoteFileLocked(const wxString& name);
    wxString RenderLocked(int columns) const;
    void Redraw(bool force);
    void Ticker();

    const wxString outputFolder;
    const wxString prefix;
    const wxString suffix;
    const bool terminal;

    mutable std::mutex mutex;
    wxString message;
    wxString lastPrinted;
    int percent = 0;
    bool cancelShown = false;
    std::set<wxString> files;
    std::map<wxString, int> pagesWritten;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point lastDraw;
    platform::FolderWatch watch;

    std::thread ticker;
    std::condition_variable tickerWake;
    bool stopping = false;
};
