#include "backup/RunReservation.h"

#include <string>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "Common/FileBytes.h"
#include "backup/Manifest.h"
#include "backup/OutputFile.h"
#include "platform/ExclusiveFile.h"

namespace {

// A run that finds this many later seconds taken is writing beside others
// in a loop; it keeps the last one tried.
const int kSecondsTried = 3600;

// The marker's name for a stamp given without its hyphen.
wxString MarkerName(const wxString& namePart, const wxString& stamp)
{
    return "." + namePart + "-Run-" + stamp + ".reserved";
}

// The marker holds its process's ID, for the removal of markers of killed
// runs; one without it is never taken for stale.
platform::ExclusiveResult CreateMarker(const wxString& path)
{
    return platform::CreateExclusiveFile(path, std::to_string(wxGetProcessId()));
}

// Whether a run of that stamp has written in `folder`: its manifest, its
// attachment folder, or, for a run killed before either, the company
// information, which every run writes first.
bool StampUsed(const wxString& folder, const wxString& namePart, const wxString& bare)
{
    if (wxFileExists(wxFileName(folder, ManifestFileName(namePart, bare)).GetFullPath()) ||
        wxDirExists(wxFileName(folder, AttachmentFolderName(namePart, bare)).GetFullPath()))
        return true;
    for (const char* extension : {"xml", "json", "csv"}) {
        if (wxFileExists(wxFileName(folder, namePart + "-CompanyInfo-" + bare, extension).GetFullPath()))
            return true;
    }
    return false;
}

} // namespace

void RunReservation::RemoveMarkersOfEndedRuns(const wxString& folder)
{
    RemoveFilesOfEndedProcesses(folder, ".*-Run-*.reserved", [](const wxString& path, unsigned long& pid) {
        std::string text;
        return ReadFileBytes(path, text) && !text.empty() && text.size() < 24 && wxString(text).ToULong(&pid);
    });
}

RunReservation::~RunReservation()
{
    if (!markerPath.empty()) {
        wxLogNull quiet;
        wxRemoveFile(markerPath);
    }
}

void RunReservation::Reserve(const wxString& folder, const wxString& namePart, const wxDateTime& start)
{
    wxDateTime when = start;
    for (int tried = 0; tried < kSecondsTried; ++tried, when += wxTimeSpan::Second()) {
        const wxString bare = when.Format("%Y-%m-%d-%H%M%S");
        stamp = "-" + bare;
        const wxString marker = wxFileName(folder, MarkerName(namePart, bare)).GetFullPath();
        const platform::ExclusiveResult made = CreateMarker(marker);
        if (made == platform::ExclusiveResult::Impossible)
            return;
        if (made == platform::ExclusiveResult::Exists)
            continue;
        // A marker of ours now; the run it names may still have written
        // before markers were made, or have ended and taken its marker away
        // (a killed run's too: the next run removes it).
        if (StampUsed(folder, namePart, bare)) {
            wxLogNull quiet;
            wxRemoveFile(marker);
            continue;
        }
        markerPath = marker;
        return;
    }
}
