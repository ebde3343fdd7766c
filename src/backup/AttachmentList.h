// The attachment files of a company as its Attachable records describe them,
// and the names they are saved under.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

struct AttachmentFile {
    wxString id;
    wxString fileName;
    // Bytes the record announces; -1 when it gives none.
    long long size = -1;
    // The record's pre-signed URL on the storage host; may be empty.
    std::string url;
};

// Reads one JSON query page of Attachables from `path`. `records` is the
// number of Attachables in the page (notes included, for paging); `files`
// receives those that carry a file. False when the page cannot be read.
bool ReadAttachmentPage(const wxString& path, std::vector<AttachmentFile>& files, int& records);

// "<Id>-<FileName>" made safe to use as one file name: nothing in it can
// lead out of the folder or is refused by a file system, its extension is
// kept and its UTF-8 length leaves room for a temporary name within the
// usual 255-byte limit.
wxString AttachmentFileName(const wxString& id, const wxString& fileName);

// Only plain web URLs are fetched: a URL from the service must not make the
// program read a local file or speak another protocol.
bool IsWebURL(const std::string& url);
