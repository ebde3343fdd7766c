// Building record trees from the on-demand JSON reader, for FromJson and for
// the pages of a backup.
#pragma once

#include <string>

#include <simdjson.h>

#include "archive/RecordValue.h"

namespace archive {

// Reads `json` (consumed) into `value`; a parser error as simdjson names it.
simdjson::error_code ReadJsonValue(simdjson::ondemand::value json, Value& value);

} // namespace archive
