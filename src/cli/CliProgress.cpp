#include "cli/CliProgress.h"

#include "cli/CliConsole.h"
#include "cli/CliSignals.h"

namespace {

const auto kMinRedraw = std::chrono::milliseconds(100);
const auto kTick = std::chrono::milliseconds(250);

// "Customer..." -> "Customer"
wxString EntityOf(const wxString& message)
{
    wxString entity = message;
    entity.EndsWith("...", &entity);
    return entity;
}

} // namespace

ProgressDisplay::ProgressDisplay(const wxString& folder, const wxString& namePart, const wxString& extension)
    : outputFolder(folder), prefix(namePart + "-"), suffix("." + extension), terminal(Console::Get().IsTerminal())
{
}

ProgressDisplay::~ProgressDisplay()
{
    Finish();
}

void ProgressDisplay::Start()
{
    started = std::chrono::steady_clock::now();
    // Watching the folder tells which page of which entity has been written,
    // which the run's own messages do not say.
    watch.Start(outputFolder);
    if (terminal && !Console::Get().IsQuiet())
        ticker = std::thread(&ProgressDisplay::Ticker, this);
}

void ProgressDisplay::Finish()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    tickerWake.notify_all();
    if (ticker.joinable())
        ticker.join();
    watch.Stop();
    if (terminal)
        Console::Get().EndTransient();
}

wxString ProgressDisplay::FormatElapsed(std::chrono::seconds elapsed)
{
    const long total = static_cast<long>(elapsed.count());
    if (total >= 3600)
        return wxString::Format("%ld:%02ld:%02ld", total / 3600, (total / 60) % 60, total % 60);
    return wxString::Format("%ld:%02ld", total / 60, total % 60);
}

void ProgressDisplay::NoteFileLocked(const wxString& name)
{
    if (!name.StartsWith(prefix) || !name.EndsWith(suffix))
        return;
    if (!files.insert(name).second)
        return;
    // <company>-<Entity>-<stamp>[-<page>].<ext>
    const wxString rest = name.Mid(prefix.length(), name.length() - prefix.length() - suffix.length());
    const wxString entity = rest.BeforeFirst('-');
    long page = 0;
    if (entity != "CompanyInfo" && rest.AfterLast('-').ToLong(&page) && page > pagesWritten[entity])
        pagesWritten[entity] = static_cast<int>(page);
}

void ProgressDisplay::PollFilesLocked()
{
    watch.Take([this](const wxString& name) { NoteFileLocked(name); });
}

wxString ProgressDisplay::RenderLocked(int columns) const
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    wxString label = cancelShown ? wxString("Cancelling...") : message;
    const wxString entity = EntityOf(message);
    const auto pages = pagesWritten.find(entity);
    if (!cancelShown && entity != "CompanyInfo" && pages != pagesWritten.end())
        label += wxString::Format(" page %d", pages->second + 1);

    const int count = static_cast<int>(files.size());
    const wxString tail = wxString::Format(" %3d%%  %s  %d %s  %s", percent, label, count,
                                           count == 1 ? "file" : "files", FormatElapsed(elapsed));
    int barWidth = columns - 1 - static_cast<int>(tail.length()) - 2;
    if (barWidth > 30)
        barWidth = 30;
    if (barWidth < 10)
        barWidth = 10;
    const int filled = barWidth * percent / 100;
    return "[" + wxString('#', filled) + wxString('-', barWidth - filled) + "]" + tail;
}

void ProgressDisplay::Redraw(bool force)
{
    Console& console = Console::Get();
    if (console.IsQuiet())
        return;
    wxString line;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - lastDraw < kMinRedraw)
            return;
        lastDraw = now;
        PollFilesLocked();
        if (terminal) {
            line = RenderLocked(console.Columns());
        } else {
            // Plain lines: one whenever the run moves on to something new.
            const wxString current = cancelShown ? wxString("Cancelling...") : message;
            if (current.empty() || current == lastPrinted)
                return;
            lastPrinted = current;
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
            const int count = static_cast<int>(files.size());
            line = wxString::Format("%s (%d %s, %s)", current, count, count == 1 ? "file" : "files",
                                    FormatElapsed(elapsed));
        }
    }
    if (terminal)
        console.SetProgressLine(line);
    else
        console.Out(line);
}

void ProgressDisplay::Ticker()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
        tickerWake.wait_for(lock, kTick);
        if (stopping)
            break;
        lock.unlock();
        Redraw(true);
        lock.lock();
    }
}

void ProgressDisplay::SetMessage(wxString text)
{
    std::lock_guard<std::mutex> lock(mutex);
    message = text;
}

bool ProgressDisplay::IsCancelled()
{
    if (!CancelRequested())
        return false;
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        first = !cancelShown;
        cancelShown = true;
    }
    if (first)
        Redraw(true);
    return true;
}

void ProgressDisplay::QueueWorkerEvent(int value)
{
    if (value < 0)
        return; // the run's end: the caller reports the result
    {
        std::lock_guard<std::mutex> lock(mutex);
        percent = value;
    }
    // Every message change matters for plain lines; on a terminal the bar is
    // redrawn at most ten times a second.
    Redraw(!terminal);
}
