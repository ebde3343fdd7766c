#include "backup/AttachmentDownload.h"

#include <cstdio>

#include <wx/crt.h>
#include <wx/filename.h>
#include <wx/log.h>

namespace {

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

bool DownloadArrivedWhole(const PageFetcher::Answer& answer, const AttachmentFile& file, const wxString& tempPath,
                          const wxString& finalPath, wxString& why)
{
    why.clear();
    if (!answer.sent || answer.cancelled)
        return false;
    if (answer.code != 0) {
        if (answer.code < 0 && answer.fileError != 0)
            why = wxString::Format("Error saving file (%s):\n%s", wxSysErrorMsgStr(answer.fileError), finalPath);
        else
            why = "Network Error: " + answer.errorText;
        return false;
    }
    if (answer.status != 200) {
        const wxString storageCode = StorageErrorCode(tempPath);
        why = wxString::Format("The storage host answered HTTP status %ld", answer.status);
        if (!storageCode.empty())
            why += " (" + storageCode + ")";
        why += ".";
        return false;
    }
    const wxULongLong got = wxFileName::GetSize(tempPath);
    if (file.size >= 0 && (got == wxInvalidSize || got != wxULongLong(static_cast<unsigned long long>(file.size)))) {
        why = wxString::Format("%s bytes arrived of %lld.", got == wxInvalidSize ? wxString("No") : got.ToString(),
                               file.size);
        return false;
    }
    return true;
}
