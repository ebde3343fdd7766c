// The response file of one client object: a file in the data folder that only
// this object writes, readable by the owner alone, so that a request and the
// copy of its page never see another run's bytes. When the object is done the
// file is published as "response.txt" by an atomic rename, so that name always
// holds one whole response.
#pragma once

#include <wx/string.h>

#include "platform/HeldFile.h"

class PrivateResponseFile {
public:
    // Creates the file in `folder` (which must exist) and removes the files
    // that ended processes left behind.
    explicit PrivateResponseFile(const wxString& folder);
    // Publishes the file.
    ~PrivateResponseFile();
    PrivateResponseFile(const PrivateResponseFile&) = delete;
    PrivateResponseFile& operator=(const PrivateResponseFile&) = delete;

    // Where the requests write; empty when the file could not be created.
    const wxString& GetPath() const { return path; }
    // "response.txt" beside it.
    const wxString& GetPublishedPath() const { return publishedPath; }

    // The leftovers of processes that ended without publishing.
    static void RemoveAbandoned(const wxString& folder);

private:
    wxString path;
    wxString publishedPath;
    platform::HeldFile held = platform::kNotHeld;
};
