#include "cli/CliSignals.h"

#include <atomic>

#include "backup/OutputFile.h"
#include "Common/EasyCurl.h"
#include "cli/CliExit.h"
#include "platform/Terminal.h"

namespace {

std::atomic<int> cancelCount{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler counts");

void OnCancelSignal()
{
    if (cancelCount.fetch_add(1) + 1 < 2)
        return;
    // The user insists: only async-signal-safe calls from here on.
    platform::RestoreTerminalFromInterrupt();
    // The file being written keeps its temporary name at worst; removed, it
    // leaves nothing at all.
    RemovePendingOutputFiles();
    static const char text[] = "\nStopped.\n";
    platform::WriteErrorFromInterrupt(text, sizeof(text) - 1);
    platform::ExitFromInterrupt(kExitCancelled);
}

} // namespace

void InstallCancelHandlers()
{
    platform::OnInterrupt(OnCancelSignal);
    // The first request also ends a transfer that waits for the server.
    EasyCurl::SetProcessCancelCheck(CancelRequested);

    // A closed pipe on stdout must not kill a backup half way.
    platform::IgnoreBrokenPipe();
}

bool CancelRequested()
{
    return cancelCount > 0;
}
