// The manifest of one backup run: a JSON file beside the run's output that
// says what was asked for, which files were written (size, SHA-256, records)
// and how the run ended, so that the set can be checked later without the
// service.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

enum class RunStatus { Complete, Incomplete, Cancelled, Failed };

struct ManifestFile {
    wxString name; // in the manifest's folder, never a path
    wxString entity;
    int page = 0; // 0 for the company information
    wxString format;
    std::uint64_t size = 0;
    std::string sha256; // lower-case hex
    int records = 0;
};

// An attachment file, in the run's attachment folder beside the manifest.
struct ManifestAttachment {
    wxString name; // "<attachment folder>/<file>", with that one folder level only
    std::uint64_t size = 0;
    std::string sha256; // lower-case hex
};

// A report snapshot of the run, in one of the run's forms.
struct ManifestReport {
    wxString name;   // in the manifest's folder, never a path
    wxString report; // the service's name: "TrialBalance", ...
    wxString basis;  // "Accrual", "Cash"; empty for the aging reports
    int span = 0;    // the general ledger's spans from 1; 0 for the others
    // The request's parameters, unencoded: "start_date=...&end_date=...".
    wxString parameters;
    wxString format;
    std::uint64_t size = 0;
    std::string sha256; // lower-case hex
};

struct ManifestEntity {
    wxString name;
    int pages = 0;
    int records = 0;
    // What the service said the entity holds; -1 where it said nothing.
    int reported = -1;
    // What the service's count of the entity gave; -1 where it was not asked.
    int counted = -1;
    // The run could not fetch every record the service counted.
    bool incomplete = false;
};

// Another manifest, named in its folder and pinned by its SHA-256.
struct ManifestLink {
    wxString name;
    std::string sha256; // lower-case hex
    bool empty() const { return name.empty(); }
};

struct RunManifest {
    wxString programVersion;
    wxString companyName;
    wxString companyID;
    wxString protocol;
    // Local time with its offset from UTC, as ManifestTime writes it.
    wxString started;
    wxString ended;
    // The service's time as the run began (its first answer's), in its
    // own form; empty where the manifest does not say.
    wxString serviceStarted;
    // The parts every file name of the run is built from: the company's part
    // and the time stamp without its leading hyphen ("2016-11-06-142530").
    wxString namePart;
    wxString stamp;
    // "xml", "json" or "csv"; " raw" follows a form written as received.
    std::vector<wxString> formats;
    int filesExpected = 0;
    // The data requests the run sent to the service (it meters them); -1
    // where the manifest does not say.
    int dataReads = -1;
    RunStatus status = RunStatus::Incomplete;
    std::vector<ManifestEntity> entities;
    std::vector<ManifestFile> files;
    // Attachment files the service listed; -1 when the run did not save them.
    int attachmentsExpected = -1;
    std::vector<ManifestAttachment> attachments;
    // Report files the run set out to write; -1 when it took no reports.
    int reportsExpected = -1;
    std::vector<ManifestReport> reports;
    // The run's place among the company's backups in its folder: its number
    // (from 1) and the manifest before it, so that a removed, changed or
    // inserted backup shows. 0 and empty in manifests of earlier releases.
    int sequence = 0;
    ManifestLink previous;
    // An incremental run's base: the manifest whose records it builds on.
    ManifestLink base;
    // An incremental run (its base set): the records changed since this
    // time ("2016-11-06T14:15:30+01:00") and, of the types in `wholeEntities`,
    // every record; the deleted ones are in `deletedFile`.
    wxString changedSince;
    std::vector<wxString> wholeEntities;
    wxString deletedFile;
    // A run asked to be incremental that backed up in full: why.
    wxString fullReason;
};

// Whether the manifest is that of an incremental run.
inline bool IsIncremental(const RunManifest& manifest)
{
    return !manifest.base.empty();
}

// Whether the run holds every record of `entity` (a full run, or an
// incremental one that fetched the type whole), not only its changes.
bool HoldsEveryRecordOf(const RunManifest& run, const wxString& entity);

// "<name part>-Deleted-<stamp>.json": the records an incremental run found deleted.
wxString DeletedFileName(const wxString& namePart, const wxString& stamp);

// The program's version as a manifest states it.
wxString ProgramVersion();

// "<name part>-Manifest-<stamp>.json"
wxString ManifestFileName(const wxString& namePart, const wxString& stamp);

// "<name part>-Attachments-<stamp>": the folder of the run's attachment files.
wxString AttachmentFolderName(const wxString& namePart, const wxString& stamp);

const char* RunStatusText(RunStatus status);

// Where a name that a manifest lists, "FILE" or "<attachment folder>/FILE",
// lies in the manifest's folder.
wxString ListedPath(const wxString& folder, const wxString& name);

// Whether the run, as its manifest tells it, saved everything it set out to
// (its files are not checked here).
bool ManifestSaysComplete(const RunManifest& manifest);

// "2016-11-06T14:25:30+01:00"
wxString ManifestTime(const wxDateTime& time);

// Size and SHA-256 of a file as it lies on disk. False when it cannot be read.
bool HashFile(const wxString& path, std::uint64_t& size, std::string& sha256);

// The manifest as JSON text, in the layout of the structured JSON files.
std::string ManifestJson(const RunManifest& manifest);

// Writes the manifest to `path` under a temporary name and renames it into
// place, so that a manifest is either whole or absent.
bool WriteManifest(const RunManifest& manifest, const wxString& path);

// Reads a manifest; false with a one-line `error` when it is no manifest or
// not a whole one.
bool ReadManifest(const wxString& path, RunManifest& manifest, wxString& error);
// The same, of a manifest's text.
bool ParseManifest(const std::string& text, RunManifest& manifest, wxString& error);
