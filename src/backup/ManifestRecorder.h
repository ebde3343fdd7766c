// Collects what a backup run writes, file by file as it is finished, and
// leaves the run's manifest beside the files at the end.
#pragma once

#include <vector>

#include <wx/filename.h>
#include <wx/string.h>

#include "backup/Manifest.h"

class QBOnline;

class ManifestRecorder {
public:
    // `stamp` is the run's time stamp as the file names carry it ("-2016-...").
    void Begin(const QBOnline& client, const wxString& folder, const wxString& namePart, const wxString& stamp);
    // Whether the finished run's files and manifest lose their write permission.
    void SetReadOnly(bool readOnly) { makeReadOnly = readOnly; }
    // One output form of the run, in the order the files of a page are listed.
    void AddFormat(const wxString& form) { manifest.formats.push_back(form); }
    // The entity types of the run in their order: pages may be finished in
    // any order, the manifest lists them in this one.
    void SetEntityOrder(const std::vector<wxString>& names) { entityOrder = names; }

    // A copy finished `output` (its name without extension) in `extension`
    // with `records` records; `responsePath` still holds the page it came
    // from. The file is hashed as it lies on disk. A file written again (a
    // page asked for once more) replaces its entry.
    void Written(wxFileName output, const wxString& extension, const wxString& entity, int page, int records,
                 const wxString& responsePath);

    // The run sets out to write `expected` report files.
    void ReportsExpected(int expected) { manifest.reportsExpected = expected; }
    // A report file is finished under `path`; it is hashed as it lies on disk.
    void ReportWritten(const wxString& path, ManifestReport entry);
    // The service counted `counted` records of `entity` (the last count the
    // run asked for); `incomplete` when the run could not fetch them all.
    void EntityCounted(const wxString& entity, int counted, bool incomplete);

    // The data requests the run sent.
    void SetDataReads(int reads) { manifest.dataReads = reads; }
    // The service's time as the run began, where it said.
    void SetServiceStarted(const wxString& time) { manifest.serviceStarted = time; }
    // The run is incremental: it builds on `base`.
    void SetIncremental(const ManifestLink& base, const wxString& changedSince,
                        const std::vector<wxString>& wholeEntities, const wxString& deletedFile)
    {
        manifest.base = base;
        manifest.changedSince = changedSince;
        manifest.wholeEntities = wholeEntities;
        manifest.deletedFile = deletedFile;
    }
    // The run was asked to be incremental and is a full one: why.
    void SetFullReason(const wxString& reason) { manifest.fullReason = reason; }

    // The run's attachment step ended: the service listed `expected` files,
    // or not all of them when `listedInFull` is false.
    void AttachmentsDone(int expected, bool listedInFull);
    // An attachment file was saved under `path`, in the run's attachment
    // folder. It is hashed as it lies on disk. Files may be saved in any
    // order: the manifest lists them by `place`, their place in the service's
    // list.
    void AttachmentWritten(const wxString& path, long long place);

    // Writes the manifest, unless the run wrote no file (then there is
    // nothing to vouch for). Returns its path, empty when none was written.
    // `status` becomes the run's final one: Incomplete when a file could not
    // be read back or the attachment list broke off, Failed when the
    // manifest could not be written.
    wxString Finish(RunStatus& status, int filesExpected);

private:
    ManifestEntity& Entity(const wxString& name);
    // The files in the order of the entity types, pages and forms, and the
    // entities' pages and records from them.
    void PutInOrder();

    RunManifest manifest;
    std::vector<wxString> entityOrder;
    wxString folder;
    // A file could not be read back: the set cannot be vouched for as complete.
    bool unreadable = false;
    // The list of attachment files ended early.
    bool attachmentsShort = false;
    // The list place of each entry of the manifest's attachments.
    std::vector<long long> attachmentPlaces;
    bool makeReadOnly = false;
};

// What a response page says the whole entity holds ("totalCount"), where it
// says so. False when it says nothing.
bool ReadReportedTotal(const wxString& responsePath, int& total);
