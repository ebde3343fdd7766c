// The JSON copies' way around the document parser: a page that the
// re-indenter vouches for is copied from its text, whatever else from the
// parsed document as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/string.h>

#include "Common/JsonReindent.h"

// Reads the page at `path` into this thread's page buffer and runs
// ReindentJson on it. False when the file cannot be read or the document is
// left to the parser (the caller then reports or copies it as before).
bool ReindentJsonFile(const wxString& path, std::string* out, JsonPageFacts& facts, size_t maxSpaces = SIZE_MAX);

// The record count of a query page, read and logged as
// QBOnline::ReadQueryNumResults reads the parsed page; `count` is only set
// when there is one.
bool ReadQueryNumResults(const JsonPageFacts& facts, int& count);
