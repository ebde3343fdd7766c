#include "Common/ProfileLock.h"

#include <string>

#include <wx/datetime.h>
#include <wx/stdpaths.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include "Common/AppPaths.h"

namespace {

const char kLockFileName[] = "backup.lock";

// "program\npid\nstart time\n", as the holder wrote it.
wxString DescribeHolder(const std::string& text)
{
    wxStringTokenizer lines(wxString::FromUTF8(text.data(), text.size()), "\n");
    const wxString program = lines.GetNextToken();
    const wxString pid = lines.GetNextToken();
    const wxString started = lines.GetNextToken();
    if (program.empty() || pid.empty())
        return "another program";
    wxString holder = program + " (process " + pid;
    if (!started.empty())
        holder += ", started " + started;
    return holder + ")";
}

} // namespace

ProfileLock::ProfileLock(const wxString& dataFolder)
    : folder(dataFolder.empty() ? wxStandardPaths::Get().GetUserDataDir() : dataFolder),
      path(folder + wxFILE_SEP_PATH + kLockFileName)
{
}

bool ProfileLock::Acquire(const wxString& programName, wxString& message)
{
    message.clear();
    if (lock.IsLocked())
        return true;
    wxString reason;
    FileLock::Result result = FileLock::Failed;
    if (EnsureFolder(folder))
        result = lock.Acquire(path, &reason);
    else
        reason = "the folder cannot be created";
    if (result == FileLock::Busy) {
        message = "This profile is in use: " + DescribeHolder(FileLock::ReadText(path)) +
                  " is backing it up.\nOnly one backup of a profile can run at a time; try again when it has "
                  "finished.";
        return false;
    }
    if (result == FileLock::Failed) {
        message = "Cannot lock the profile for the backup:\n" + path + "\n" + reason;
        return false;
    }
    const std::string holder = std::string(programName.utf8_str()) + "\n" + std::to_string(wxGetProcessId()) + "\n" +
                               std::string(wxDateTime::Now().FormatISOCombined(' ').utf8_str()) + "\n";
    // Only a courtesy for whoever finds the profile busy: the lock holds
    // without it.
    lock.WriteText(holder);
    return true;
}
