// A comparison as a table a person opens elsewhere: one row per changed
// member (a record added or deleted is one row), as CSV for a spreadsheet or
// as an HTML page for a browser or a printer.
#pragma once

#include <string>

#include "compare/Comparison.h"

namespace compare {

// Columns: Closed period, Entity, Id, Name or number, Date, Change, Member,
// Old, New. UTF-8, fields quoted where they need it, CR LF line ends.
std::string ComparisonCsv(const Comparison& comparison);

// A whole page: the two sources, the closing date, the summary per entity
// type, then the changes, closed-period changes first and marked.
std::string ComparisonHtml(const Comparison& comparison);

} // namespace compare
