// Writing a finished output file of the copy operations.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <wx/string.h>

class JsonDocument;

// Creates or replaces `path` with `bytes`. False when the file could not be
// created or any part of it could not be written (a full disk included); no
// file is then left under `path` (an older one of that name stays).
// The bytes are written as they are: lines end in a line feed on every
// system, so that a backup made on Windows is the same files as one made on
// Linux, and its manifest's checksums hold wherever it is read.
bool WriteOutputFile(const wxString& path, std::string_view bytes);

// Writes the file `path` as WriteOutputFile does, from the pieces that
// `produce` hands to the writer it is given. The file is put in place only
// when `produce` answers true and every piece was written.
enum class StreamedOutput { Written, Declined, WriteFailed };
StreamedOutput WriteOutputFileFrom(const wxString& path,
                                   const std::function<bool(const std::function<bool(std::string_view)>&)>& produce);

// Copies the file `from` to `to` byte for byte, in the same way.
bool CopyOutputFile(const wxString& from, const wxString& to);

// The JSON document the copies of this thread parse into. Its parser keeps
// the room it made for the largest page so far: a fresh parser per page
// asks the system for tens of megabytes again each time, and on some
// machines the page faults of that cost more than the parse itself.
JsonDocument& PageJsonDocument();

// Text buffers of this thread for a page's input and output, kept between
// pages for the same reason; emptied, with their room, when handed out.
std::string& PageInputBuffer();
std::string& PageOutputBuffer();
