#include "Common/JsonWriter.h"

// Placeholder body of the styled writer.
void WriteStyledJson(simdjson::dom::element, std::string&) {}
