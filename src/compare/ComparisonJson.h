// A comparison as one JSON document, for scripts:
// {"older": {...}, "newer": {...}, "closingDate": "YYYY-MM-DD" or null,
//  "summary": [...], "changes": [{"entity", "id", "kind", "closedPeriod",
//  "label", "txnDate", "members": [{"path", "old", "new"}]}]}
#pragma once

#include <string>

#include "compare/Comparison.h"

namespace compare {

std::string ComparisonJson(const Comparison& comparison);

} // namespace compare
