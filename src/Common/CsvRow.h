// Rows of CSV text as spreadsheets read them: UTF-8, a field quoted only
// where it holds a comma, a quote or a line end, CR LF after each row.
#pragma once

#include <initializer_list>
#include <string>

std::string CsvField(const std::string& text);
void CsvRow(std::string& out, std::initializer_list<std::string> fields);
