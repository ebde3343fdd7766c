#include "reports/ReportCsv.h"

#include <wx/string.h>

#include "reports/ReportTable.h"

namespace {

void AppendCell(std::string& line, const wxString& text)
{
    if (!line.empty())
        line += ',';
    line += '"';
    const wxScopedCharBuffer utf8 = text.utf8_str();
    for (size_t i = 0; i < utf8.length(); ++i) {
        if (utf8.data()[i] == '"')
            line += '"';
        line += utf8.data()[i];
    }
    line += '"';
}

} // namespace

std::string ReportCsvText(const ReportTable& table)
{
    const size_t depth = table.Depth();
    const size_t width = table.Width();

    std::string text;
    std::string line;
    for (size_t i = 0; i < depth; ++i)
        AppendCell(line, wxString::Format("Group %zu", i + 1));
    for (size_t i = 0; i < width; ++i)
        AppendCell(line, i < table.columns.size() ? table.columns[i] : wxString());
    text += line + "\n";

    for (const ReportRow& row : table.rows) {
        line.clear();
        for (size_t i = 0; i < depth; ++i)
            AppendCell(line, i < row.path.size() ? row.path[i] : wxString());
        for (size_t i = 0; i < width; ++i)
            AppendCell(line, i < row.cells.size() ? row.cells[i] : wxString());
        text += line + "\n";
    }
    return text;
}
