// The company as it is now, read page by page through the service exactly
// as a backup reads it (same pauses, throttle handling and cancel): the pages
// go into a private working folder that is removed again, never into the
// output folder, and are read back from there one record at a time.
#pragma once

#include <memory>
#include <string>

#include <wx/string.h>

#include "archive/RecordSource.h"
#include "backup/EntityTypes.h"

class QBOnline;
class BackupListener;

namespace archive {

// The set of entity types a backup was made with: all when it holds a type
// beyond the original 32.
EntitySet EntitySetOf(RecordSource& backup);

class LiveSource {
public:
    // Makes the working folder; Folder() is empty when it cannot be made.
    LiveSource();
    // Removes the working folder and everything in it.
    ~LiveSource();
    LiveSource(const LiveSource&) = delete;
    LiveSource& operator=(const LiveSource&) = delete;

    const wxString& Folder() const { return folder; }

    enum class Outcome { Read, Failed, Cancelled };
    // Reads every record of the company `online` is connected to; `listener`
    // sees progress and decides cancel. `error` is the run's final message
    // on failure.
    // `entities`: the types to read, those of the backup it is compared with.
    Outcome Read(QBOnline& online, BackupListener* listener, std::string& error, EntitySet entities = EntitySet::All);

    // After a successful Read: the records. Owned by this object.
    RecordSource& Records() { return *records; }

private:
    wxString folder;
    std::unique_ptr<RecordSource> records;
};

} // namespace archive
