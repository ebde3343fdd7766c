// A report as the table a person reads: one line per report row, the names
// of the sections it lies in first ("Group 1", "Group 2", ...), the report's
// own columns after; a section's header and its total are lines of their
// own. Cells keep the service's text, numbers as it wrote them.
#pragma once

#include <string>

struct ReportTable;

// The CSV text, UTF-8, every cell quoted, lines ended by "\n".
std::string ReportCsvText(const ReportTable& table);
