#include "ui/ReportRowsList.h"

namespace {

const wxString kIndent = "    ";

// How deep a line is shown: a total stands level with its section's heading.
size_t Level(const ReportRow& row)
{
    const size_t depth = row.path.size();
    return row.kind == ReportRow::Kind::Summary && depth > 0 ? depth - 1 : depth;
}

} // namespace

ReportRowsList::ReportRowsList(wxWindow* parent)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxBORDER_SUNKEN, wxDefaultValidator, "reportRows")
{
    totalLook.SetFont(GetFont().Bold());
    headingLook.SetTextColour(wxColour(0x1f, 0x4e, 0x79));
}

void ReportRowsList::ShowTable(ReportTable shown, std::vector<bool> amountColumns)
{
    table = std::move(shown);
    SetItemCount(0);
    DeleteAllColumns();
    const size_t width = table.Width();
    rightAligned = std::move(amountColumns);
    rightAligned.resize(width, false);
    for (size_t i = 0; i < width; ++i) {
        // The first column names the line, whatever it holds.
        rightAligned[i] = i > 0 && rightAligned[i];
        const wxString title = i < table.columns.size() ? table.columns[i] : wxString();
        InsertColumn(static_cast<long>(i), title, rightAligned[i] ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT,
                     FromDIP(i == 0 ? 300 : 110));
    }
    SetItemCount(static_cast<long>(table.rows.size()));
    Refresh();
}

bool ReportRowsList::IsTotalLine(long row) const
{
    return row >= 0 && static_cast<size_t>(row) < table.rows.size() &&
           table.rows[static_cast<size_t>(row)].kind == ReportRow::Kind::Summary;
}

bool ReportRowsList::IsRightAligned(int column) const
{
    return column >= 0 && static_cast<size_t>(column) < rightAligned.size() &&
           rightAligned[static_cast<size_t>(column)];
}

wxString ReportRowsList::OnGetItemText(long item, long column) const
{
    if (item < 0 || static_cast<size_t>(item) >= table.rows.size() || column < 0)
        return wxString();
    const ReportRow& row = table.rows[static_cast<size_t>(item)];
    const size_t cell = static_cast<size_t>(column);
    const wxString text = cell < row.cells.size() ? row.cells[cell] : wxString();
    if (column > 0)
        return text;
    wxString indent;
    for (size_t i = Level(row); i > 0; --i)
        indent += kIndent;
    return indent + text;
}

wxItemAttr* ReportRowsList::OnGetItemAttr(long item) const
{
    if (item < 0 || static_cast<size_t>(item) >= table.rows.size())
        return nullptr;
    switch (table.rows[static_cast<size_t>(item)].kind) {
    case ReportRow::Kind::Summary:
        return &totalLook;
    case ReportRow::Kind::Header:
        return &headingLook;
    case ReportRow::Kind::Data:
        break;
    }
    return nullptr;
}
