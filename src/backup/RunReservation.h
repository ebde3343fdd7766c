// A run's names in its output folder: every file of a run is named by the
// company's name part and the run's time stamp. Two runs into one folder in
// the same second, of one company from two profiles or of two companies whose
// names give the same name part, would otherwise write the same names and
// replace each other's files while both report success. A run takes its
// stamp by creating a hidden marker file exclusively, which names its
// process; a stamp whose marker, manifest, attachment folder or company
// information file exists is taken, and the next second's is tried.
#pragma once

#include <wx/datetime.h>
#include <wx/string.h>

class RunReservation {
public:
    RunReservation() = default;
    // Gives the stamp back: removes the marker.
    ~RunReservation();
    RunReservation(const RunReservation&) = delete;
    RunReservation& operator=(const RunReservation&) = delete;

    // Reserves the first free stamp at or after `start` for `namePart` in
    // `folder`. A folder where no marker can be made (read-only, missing)
    // gets the stamp of `start`: writing there fails and is reported anyway.
    void Reserve(const wxString& folder, const wxString& namePart, const wxDateTime& start);
    // "-2016-11-06-142530", as the file names carry it.
    const wxString& Stamp() const { return stamp; }

    // Removes the markers in `folder` whose run's process has ended: a run
    // that was killed could not give its stamp back.
    static void RemoveMarkersOfEndedRuns(const wxString& folder);

private:
    wxString stamp;
    wxString markerPath;
};
