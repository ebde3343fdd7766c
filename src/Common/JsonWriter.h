// Writes a parsed JSON value in the styled layout of structured JSON files:
// one member or element per line, 3 spaces per nesting level, members in
// document order, numbers that read back to the same value, UTF-8 text.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include <simdjson.h>

void WriteStyledJson(simdjson::dom::element value, std::string& out);

// `value` (UTF-8) as a quoted JSON string, escaped as the writer escapes it.
void AppendJsonString(std::string& out, std::string_view value);
