#include <wx/filename.h>

#include "backup/AttachmentBackup.h"
#include "backup/WorkerThread.h"

void WorkerThread::SaveAttachments(const wxString& folderName, int saved)
{
    AttachmentBackup::Hooks hooks;
    hooks.stopRequested = [this] { return StopRequested(); };
    hooks.progress = [this, saved](const wxString& text, int done, int expected) {
        attachmentsSaved = done;
        attachmentsExpected = expected;
        message = text;
        SendProgress(saved);
    };
    hooks.throttleWait = [this, saved](int done, int expected, std::chrono::steady_clock::duration throttledFor,
                                       long retryAfterSeconds) {
        attachmentsSaved = done;
        attachmentsExpected = expected;
        return ThrottleWait(saved, throttledFor, retryAfterSeconds);
    };
    hooks.saved = [this](const wxString& path, const AttachmentFile&) {
        RunTimings::Scope work(timings, RunTimings::Part::LocalWork);
        manifest.AttachmentWritten(path);
    };
    hooks.timings = &timings;

    AttachmentBackup step(*client, wxFileName(outputFolder, folderName).GetFullPath(), hooks);
    if (!attachmentsChangedSince.empty())
        step.OnlyChangedSince(attachmentsChangedSince);
    const bool listedInFull = step.Run();
    attachmentsSaved = step.Saved();
    attachmentsExpected = step.Expected();
    manifest.AttachmentsDone(attachmentsExpected, listedInFull);
}
