// The attachment step of a run: the Attachable records page by page, and
// every file they name from the storage host into one folder of the run,
// up to `parallel` at once through the run's runner.
#include <map>
#include <memory>

#include <wx/filename.h>
#include <wx/log.h>

#include "Common/AppPaths.h"
#include "backup/AttachmentDownload.h"
#include "backup/BackupQuery.h"
#include "backup/OutputFile.h"
#include "backup/RunStep.h"
#include "backup/WorkerThread.h"

namespace {

const char* const kEntity = "Attachable";
const int kPageSize = 1000;
const char* const kLabel = "Attachment files";

// The parts of a request's key: a list page, or one of its files, each
// first fetched from its record's address, then a fresh address asked of
// the service and the file fetched from that.
enum Stage { kRecordAddress = 0, kFreshAddress = 1, kFromFreshAddress = 2 };

struct FileInProgress {
    AttachmentFile file;
    wxString finalPath;
    std::unique_ptr<OutputFile> output;
    // Why the file could not be had so far.
    wxString why;
};

} // namespace

void WorkerThread::SaveAttachments(const wxString& folderName, int saved)
{
    const wxString folder = wxFileName(outputFolder, folderName).GetFullPath();
    std::map<std::pair<int, int>, FileInProgress> files; // by (page, index)
    bool listedInFull = true;
    RunStep step;

    const auto listPage = [&](int page) {
        StepRequest request;
        request.key = {page, 0, 0, 0};
        request.job.text = BackupQueryText(kEntity, (page - 1) * kPageSize + 1, kPageSize, attachmentsChangedSince);
        request.job.json = true;
        request.label = kLabel;
        request.pauseBefore = true;
        step.queue.Add(request);
    };
    const auto fileRequest = [&](int page, int index, Stage stage) {
        StepRequest request;
        request.key = {page, 1, index, stage};
        request.label = kLabel;
        request.pauseBefore = stage == kRecordAddress;
        return request;
    };
    // Gives up on the file with its reason, unless the run is stopping.
    const auto notSaved = [&](FileInProgress& state) {
        state.output.reset();
        if (!StopRequested())
            wxLogError("Attachment file not saved: %s (Id %s)\n%s", state.file.fileName, state.file.id, state.why);
    };
    // Asks the service for a fresh address of the file.
    const auto askFreshAddress = [&](int page, int index) {
        StepRequest request = fileRequest(page, index, kFreshAddress);
        request.job.kind = PageFetcher::Job::Kind::DownloadURL;
        request.job.text = files[{page, index}].file.id;
        step.queue.Add(request);
    };
    // Fetches the file from `url` at `stage`; false when it cannot be tried.
    const auto fetch = [&](int page, int index, const std::string& url, Stage stage) {
        FileInProgress& state = files[{page, index}];
        if (!EnsureFolder(folder)) {
            state.why = wxString::Format("Error creating folder:\n%s", folder);
            return false;
        }
        state.output = std::make_unique<OutputFile>(state.finalPath);
        if (!state.output->Create()) {
            state.why = "Error creating file:\n" + state.finalPath;
            return false;
        }
        StepRequest request = fileRequest(page, index, stage);
        request.job.kind = PageFetcher::Job::Kind::File;
        request.job.text = wxString::FromUTF8(url);
        request.job.filePath = state.output->GetTempPath();
        request.job.size = state.file.size;
        step.queue.Add(request);
        return true;
    };

    const auto takeList = [&](int page, const wxString& responsePath) {
        std::vector<AttachmentFile> found;
        int records = 0;
        if (!ReadAttachmentPage(responsePath, found, records)) {
            wxLogError("The list of attachment files could not be read:\n%s", responsePath);
            listedInFull = false;
            return;
        }
        attachmentsExpected += static_cast<int>(found.size());
        for (size_t i = 0; i < found.size(); ++i) {
            const int index = static_cast<int>(i);
            FileInProgress& state = files[{page, index}];
            state.file = found[i];
            state.finalPath = wxFileName(folder, AttachmentFileName(state.file.id, state.file.fileName)).GetFullPath();
            // The record's address lasts 15 minutes; a refused or failed one
            // is replaced by a fresh address from the service, once.
            if (!IsWebURL(state.file.url))
                askFreshAddress(page, index);
            else if (!fetch(page, index, state.file.url, kRecordAddress))
                notSaved(state);
        }
        if (records >= kPageSize)
            listPage(page + 1);
    };
    const auto takeFile = [&](const StepRequest& request, const PageFetcher::Answer& answer) {
        const int page = request.key[0];
        const int index = request.key[2];
        FileInProgress& state = files[{page, index}];
        wxString why;
        if (DownloadArrivedWhole(answer, state.file, state.output->GetTempPath(), state.finalPath, why)) {
            if (state.output->Commit()) {
                state.output.reset();
                ++attachmentsSaved;
                RunTimings::Scope work(timings, RunTimings::Part::LocalWork);
                manifest.AttachmentWritten(state.finalPath, static_cast<long long>(page - 1) * kPageSize + index);
                return;
            }
            why = "Error saving file:\n" + state.finalPath;
        }
        state.output.reset();
        if (answer.cancelled || StopRequested())
            return;
        state.why = why;
        if (request.key[3] == kRecordAddress)
            askFreshAddress(page, index);
        else
            notSaved(state);
    };
    const auto takeFreshAddress = [&](const StepRequest& request, const PageFetcher::Answer& answer) {
        const int page = request.key[0];
        const int index = request.key[2];
        FileInProgress& state = files[{page, index}];
        const std::string url = answer.ok ? std::string(answer.received.utf8_str()) : std::string();
        if (!IsWebURL(url)) {
            if (state.why.empty())
                state.why = "the service gave no address to fetch it from";
            notSaved(state);
        } else if (!fetch(page, index, url, kFromFreshAddress)) {
            notSaved(state);
        }
    };

    step.take = [&](StepRequest& request, const PageFetcher::Answer& answer) {
        if (request.key[1] == 0)
            takeList(request.key[0], answer.responsePath);
        else if (request.key[3] == kFreshAddress)
            takeFreshAddress(request, answer);
        else
            takeFile(request, answer);
        SendProgress(saved);
        return true;
    };
    // A file that fails is reported and does not end the step; a list page
    // that fails ends the list.
    step.failed = [&](StepRequest& request, const PageFetcher::Answer& answer) {
        if (request.key[1] == 0)
            listedInFull = false;
        else
            step.take(request, answer);
        return true;
    };

    listPage(1);
    if (!RunRequests(step, saved) && !StopRequested())
        listedInFull = false;
    files.clear(); // no temporary file stays behind
    manifest.AttachmentsDone(attachmentsExpected, listedInFull);
}
