// The on-demand JSON reader of a thread, shared by the readers of pages that
// run one after the other on it.
#pragma once

#include <cstddef>

#include <simdjson.h>

// How deep the reader goes: two levels beyond the parser's default, so that
// a document nested deeper than the default is refused by the code walking
// it, in its own words.
const size_t kJsonReaderMaxDepth = simdjson::DEFAULT_MAX_DEPTH + 2;

// The reader of this thread, with room for a document of `size` bytes. It
// keeps the room it made for the largest document so far: a fresh reader per
// page would ask the system for it again.
simdjson::error_code ThreadJsonReader(size_t size, simdjson::ondemand::parser*& reader);
