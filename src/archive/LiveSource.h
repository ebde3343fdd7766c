// The company as it is now, read page by page through the service exactly
// as a backup reads it (same pauses, throttle handling and cancel): the pages
// go into a private working folder that is removed again, never into the
// output folder, and are read back from there one record at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "archive/RecordSource.h"

class QBOnline;
class BackupListener;

namespace archive {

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
    // Reads the records of the company `online` is connected to: of
    // `entities` (and the company information) only, or of every entity
    // type when it is empty. `listener` sees progress and decides cancel.
    // `error` is the run's final message on failure.
    Outcome Read(QBOnline& online, BackupListener* listener, const std::vector<std::string>& entities,
                 std::string& error);
    // Every entity type.
    Outcome Read(QBOnline& online, BackupListener* listener, std::string& error)
    {
        return Read(online, listener, std::vector<std::string>(), error);
    }

    // After a successful Read: the records. Owned by this object.
    RecordSource& Records() { return *records; }

private:
    wxString folder;
    std::unique_ptr<RecordSource> records;
};

} // namespace archive
