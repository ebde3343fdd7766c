// An output file is written under a temporary name beside its final one and
// renamed into place only once it is complete, so a full disk, a size limit,
// an error or the end of the program never leaves a cut-off file under a
// final name.
#pragma once

#include <functional>

#include <wx/string.h>

class OutputFile {
public:
    explicit OutputFile(const wxString& finalPath);
    // Removes the temporary file unless it was put in place.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file, new and empty, in the final file's folder.
    bool Create();
    const wxString& GetTempPath() const { return tempPath; }
    // Renames the complete temporary file to the final name, replacing an
    // older file of that name.
    bool Commit();

private:
    wxString finalPath;
    wxString tempPath;
    bool committed = false;
    int pendingSlot = -1;
};

// Removes the temporary files being written, if there are any. Only calls
// that are safe in a signal handler: for a program that ends from one.
void RemovePendingOutputFiles();

// Whether `name` is a temporary file's name as OutputFile makes it,
// ".<final name>.<process ID>-<n>.part"; gives the final name and the ID.
bool ParseTemporaryName(const wxString& name, wxString& finalName, unsigned long& pid);

// Removes the files in `folder` (not below it, hidden ones too) that match
// `pattern` and whose process, as `ownerOf` tells it from the file, has
// ended; `ownerOf` returns false for a file whose process it cannot tell.
void RemoveFilesOfEndedProcesses(const wxString& folder, const wxString& pattern,
                                 const std::function<bool(const wxString& path, unsigned long& pid)>& ownerOf);

// Removes the temporary files in `folder` (not below it) whose process has
// ended: a program that was killed leaves them, and none will ever finish
// them. A file of a process that still runs may be written right now and is
// kept.
void RemoveStaleTemporaryFiles(const wxString& folder);
