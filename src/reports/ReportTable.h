// A report as a table of rows, read back from the service's JSON or XML form
// (as received or in structured layout): what the CSV file shows and the
// books checks read.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

struct ReportRow {
    // A section's header, a row of figures, or a section's total.
    enum class Kind { Header, Data, Summary };
    Kind kind = Kind::Data;
    // The names of the sections the row lies in, outermost first; a
    // section's total lies in its section, its header in the one around it.
    std::vector<wxString> path;
    // The row's own group ("NetIncome"), or its section's for a header or a
    // total ("TotalAssets"); empty when the report names none.
    wxString group;
    // The cells' texts as the service wrote them, numbers included.
    std::vector<wxString> cells;
    // The id the first cell names (an account, a name), and the one the
    // header of the row's innermost section names; empty where none.
    wxString id;
    wxString sectionId;
};

struct ReportTable {
    wxString name;  // Header/ReportName
    wxString basis; // Header/ReportBasis; empty for the aging reports
    wxString startPeriod;
    wxString endPeriod;
    std::vector<wxString> columns; // the columns' titles
    // The columns' keys ("tx_date", "subt_nat_amount"), empty where a
    // column has none.
    std::vector<wxString> columnKeys;
    std::vector<ReportRow> rows; // in the report's order

    // The deepest path of any row: the number of group columns of its table.
    size_t Depth() const;
    // The column with `key`, else the one titled `title`; -1 when none.
    int Column(const wxString& key, const wxString& title) const;
    // The number of columns its rows fill, the titled ones at least.
    size_t Width() const;
    // For each column of Width(): whether it holds amounts and nothing else
    // (empty cells aside), as a person reads them right-aligned.
    std::vector<bool> AmountColumns() const;
};

// Reads a report from its text in either form. False, with a one-line
// `error`, when it is no report.
bool ReadReportText(const std::string& text, ReportTable& table, wxString& error);
// The same of a report file.
bool ReadReportFile(const wxString& path, ReportTable& table, wxString& error);
