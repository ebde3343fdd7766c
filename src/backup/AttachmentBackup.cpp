#include "backup/AttachmentBackup.h"

#include <cstdio>
#include <vector>

#include <wx/crt.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "Common/AppPaths.h"
#include "QBCommon/QBOnline.h"
#include "backup/BackupQuery.h"
#include "backup/OutputFile.h"
#include "backup/RequestPacer.h"

namespace {

const char* const kEntity = "Attachable";
const int kPageSize = 1000;
const int kPausePerFileMs = 100;
const char* const kMessage = "Attachment files...";

// Runs `work` as `part` of the run's time, when the run keeps account.
template <typename Work> auto Timed(RunTimings* timings, RunTimings::Part part, Work&& work)
{
    if (!timings)
        return work();
    return timings->Measure(part, work);
}

// The storage host's own word for a refusal, such as "NoSuchKey" or
// "AccessDenied", from the head of its XML answer.
wxString StorageErrorCode(const wxString& path)
{
    wxString head;
    if (FILE* file = wxFopen(path, "rb")) {
        char buffer[2048];
        head = wxString::FromUTF8(buffer, std::fread(buffer, 1, sizeof buffer, file));
        std::fclose(file);
    }
    const int start = head.Find("<Code>");
    if (start == wxNOT_FOUND)
        return wxString();
    const wxString rest = head.Mid(start + 6);
    const int end = rest.Find("</Code>");
    if (end == wxNOT_FOUND || end > 64)
        return wxString();
    return rest.Left(end);
}

} // namespace

AttachmentBackup::AttachmentBackup(QBOnline& client, const wxString& folder, Hooks hooks)
    : client(client), folder(folder), hooks(std::move(hooks))
{
}

void AttachmentBackup::Progress()
{
    hooks.progress(kMessage, saved, expected);
}

bool AttachmentBackup::WithRetry(const std::function<bool()>& request)
{
    const auto since = std::chrono::steady_clock::now();
    for (;;) {
        Timed(hooks.timings, RunTimings::Part::Pause, [this] { RequestPacer::WaitTurn(client.GetRealmID()); });
        const bool result = Timed(hooks.timings, RunTimings::Part::Request, request);
        if (client.IsThrottled() && !hooks.throttleWait(saved, expected, std::chrono::steady_clock::now() - since,
                                                        client.GetTransfer().GetRetryAfterSeconds()))
            return false;
        if (result || !client.IsThrottled() || hooks.stopRequested())
            return result;
    }
}

bool AttachmentBackup::Run()
{
    const wxString response = client.GetResponseFilePath();
    for (int start = 1;; start += kPageSize) {
        if (hooks.stopRequested())
            return true;
        Progress();
        Timed(hooks.timings, RunTimings::Part::Pause, [] { wxMilliSleep(kPausePerFileMs); });
        const wxString query = BackupQueryText(kEntity, start, kPageSize, changedSince);
        if (!WithRetry([&] { return client.GetQueryToFile(query, true); }))
            return hooks.stopRequested();
        std::vector<AttachmentFile> files;
        int records = 0;
        if (!ReadAttachmentPage(response, files, records)) {
            wxLogError("The list of attachment files could not be read:\n%s", response);
            return false;
        }
        expected += static_cast<int>(files.size());
        for (const AttachmentFile& file : files) {
            if (hooks.stopRequested())
                return true;
            Progress();
            Timed(hooks.timings, RunTimings::Part::Pause, [] { wxMilliSleep(kPausePerFileMs); });
            if (SaveFile(file))
                ++saved;
        }
        Progress();
        if (records < kPageSize)
            return true;
    }
}

bool AttachmentBackup::SaveFile(const AttachmentFile& file)
{
    const wxString finalPath = wxFileName(folder, AttachmentFileName(file.id, file.fileName)).GetFullPath();
    if (!EnsureFolder(folder)) {
        wxLogError("Error creating folder:\n%s", folder);
        return false;
    }
    std::string url = file.url;
    wxString why;
    // The record's URL lasts 15 minutes; a refused or failed one is replaced
    // by a fresh URL from the service, once.
    if (IsWebURL(url) && Download(url, file, finalPath, why))
        return true;
    if (hooks.stopRequested())
        return false;
    if (FreshURL(file, url)) {
        if (Download(url, file, finalPath, why))
            return true;
    } else if (why.empty()) {
        why = "the service gave no address to fetch it from";
    }
    if (hooks.stopRequested())
        return false;
    wxLogError("Attachment file not saved: %s (Id %s)\n%s", file.fileName, file.id, why);
    return false;
}

bool AttachmentBackup::FreshURL(const AttachmentFile& file, std::string& url)
{
    url.clear();
    return WithRetry([&] { return client.GetDownloadURL(file.id, url); }) && IsWebURL(url);
}

bool AttachmentBackup::Download(const std::string& url, const AttachmentFile& file, const wxString& finalPath,
                                wxString& why)
{
    OutputFile output(finalPath);
    if (!output.Create()) {
        why = "Error creating file:\n" + finalPath;
        return false;
    }
    EasyCurl& transfer = client.GetTransfer();
    // The URL's own query is its authorisation: no credential of ours goes
    // to the storage host. A body longer than the stated size is not the
    // file, and one without end would fill the disk: it stops there.
    const int code = Timed(hooks.timings, RunTimings::Part::Request, [&] {
        return transfer.GetURLToFile(wxString::FromUTF8(url), output.GetTempPath(), wxString(), std::string(),
                                     file.size);
    });
    if (code != 0) {
        if (transfer.WasCancelled())
            why = wxString();
        else if (code < 0 && transfer.GetFileError() != 0)
            why = wxString::Format("Error saving file (%s):\n%s", wxSysErrorMsgStr(transfer.GetFileError()), finalPath);
        else
            why = "Network Error: " + transfer.GetErrorText(code);
        return false;
    }
    const long status = transfer.GetResponseCode();
    if (status != 200) {
        const wxString storageCode = StorageErrorCode(output.GetTempPath());
        why = wxString::Format("The storage host answered HTTP status %ld", status);
        if (!storageCode.empty())
            why += " (" + storageCode + ")";
        why += ".";
        return false;
    }
    const wxULongLong got = wxFileName::GetSize(output.GetTempPath());
    if (file.size >= 0 && (got == wxInvalidSize || got != wxULongLong(static_cast<unsigned long long>(file.size)))) {
        why = wxString::Format("%s bytes arrived of %lld.", got == wxInvalidSize ? wxString("No") : got.ToString(),
                               file.size);
        return false;
    }
    if (!output.Commit()) {
        why = "Error saving file:\n" + finalPath;
        return false;
    }
    hooks.saved(finalPath, file);
    return true;
}
