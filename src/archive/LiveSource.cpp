#include "archive/LiveSource.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "backup/BackupListener.h"
#include "backup/WorkerThread.h"
#include "archive/BackupSource.h"

namespace archive {

namespace {

// A records source that says it is the company now.
class LiveRecords : public RecordSource {
public:
    explicit LiveRecords(std::unique_ptr<RecordSource> pages) : pages(std::move(pages))
    {
        description = this->pages->Description();
        description.live = true;
        description.status = "live";
        description.manifestPath.clear();
    }
    const SourceDescription& Description() const override { return description; }
    std::vector<std::string> Entities() override { return pages->Entities(); }
    bool ForEach(const std::string& entity, const RecordVisitor& each, std::string& error) override
    {
        return pages->ForEach(entity, each, error);
    }

private:
    std::unique_ptr<RecordSource> pages;
    SourceDescription description;
};

} // namespace

LiveSource::LiveSource()
{
    wxLogNull quiet;
    const wxString base = wxFileName::GetTempDir();
    for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
        const wxString candidate =
            wxFileName(base, wxString::Format("quillvault-now-%lu-%d", wxGetProcessId(), attempt)).GetFullPath();
        // Only this user may read the company's records.
        if (!wxFileName::Exists(candidate) && wxFileName::Mkdir(candidate, 0700))
            folder = candidate;
    }
}

LiveSource::~LiveSource()
{
    records.reset();
    if (!folder.empty()) {
        wxLogNull quiet;
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }
}

LiveSource::Outcome LiveSource::Read(QBOnline& online, BackupListener* listener,
                                     const std::vector<std::string>& entities, std::string& error)
{
    if (folder.empty()) {
        error = "cannot make a working folder in " + wxFileName::GetTempDir().utf8_string();
        return Outcome::Failed;
    }
    WorkerThread worker(listener);
    worker.client = &online;
    worker.outputFolder = folder;
    worker.saveJSON = true;
    worker.structuredJSON = false; // read back at once: no need to re-indent
    // The company as a backup has it: every entity type, as fast as the service allows.
    worker.entities = EntitySet::All;
    worker.parallel = 10;
    for (const std::string& entity : entities)
        worker.onlyEntities.push_back(wxString::FromUTF8(entity));
    const wxString message = worker.RunHere();
    if (listener && listener->IsCancelled())
        return Outcome::Cancelled;
    if (worker.GetRunStatus() != RunStatus::Complete) {
        error = message.utf8_string();
        return Outcome::Failed;
    }
    OpenResult opened = OpenBackup(worker.GetManifestPath(), wxString(), false);
    if (!opened.source) {
        error = opened.error;
        return Outcome::Failed;
    }
    records = std::make_unique<LiveRecords>(std::move(opened.source));
    return Outcome::Read;
}

} // namespace archive
