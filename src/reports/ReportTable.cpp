#include "reports/ReportTable.h"

#include <algorithm>

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "Common/FileBytes.h"
#include "Common/JsonDocument.h"
#include "Common/XmlLoad.h"
#include "reports/BooksChecks.h"

namespace {

// A section's name in the paths of its rows: its header's first cell. A
// section without a header (a total of its own, as "Net Income") adds no
// level.
bool SectionName(const std::vector<wxString>& header, wxString& name)
{
    if (header.empty() || header[0].empty())
        return false;
    name = header[0];
    return true;
}

// Rows of sections nest as deep as the report's accounts do; a document far
// deeper than any chart of accounts is refused rather than walked.
const size_t kMaxSectionDepth = 256;

// What a row of either form holds besides its own cells: a data row has
// none of the three parts, a section has some.
template <typename Node> struct RowParts {
    wxString group;
    bool hasHeader = false;
    bool hasRows = false;
    bool hasSummary = false;
    Node header{};
    Node rows{};
    Node summary{};
};

// Adds `row` to the table: a data row, or a section's header, the rows
// inside it (read by `reader`, with the section's name in their paths) and
// its total. False when the rows inside nest too deeply.
template <typename Reader, typename Node>
bool AddRow(Reader& reader, ReportTable& table, Node row, const RowParts<Node>& parts, std::vector<wxString>& path,
            const wxString& sectionId)
{
    if (!parts.hasHeader && !parts.hasRows && !parts.hasSummary) {
        table.rows.push_back(
            {ReportRow::Kind::Data, path, parts.group, Reader::Cells(row), Reader::FirstId(row), sectionId});
        return true;
    }
    const std::vector<wxString> headerCells = parts.hasHeader ? Reader::Cells(parts.header) : std::vector<wxString>();
    const wxString id = parts.hasHeader ? Reader::FirstId(parts.header) : wxString();
    if (parts.hasHeader)
        table.rows.push_back({ReportRow::Kind::Header, path, parts.group, headerCells, id, sectionId});
    wxString name;
    const bool level = SectionName(headerCells, name);
    if (level)
        path.push_back(name);
    const wxString innerId = parts.hasHeader ? id : sectionId;
    if (parts.hasRows && !reader.ReadRows(parts.rows, path, innerId))
        return false;
    if (parts.hasSummary)
        table.rows.push_back(
            {ReportRow::Kind::Summary, path, parts.group, Reader::Cells(parts.summary), wxString(), innerId});
    if (level)
        path.pop_back();
    return true;
}

class JsonReader {
public:
    explicit JsonReader(ReportTable& table) : table(table) {}

    bool Read(simdjson::dom::element root, wxString& error)
    {
        simdjson::dom::element header, columns, rows;
        if (!JsonMember(root, "Header", header) || !JsonMember(root, "Columns", columns)) {
            error = "is no report: it has no Header and Columns";
            return false;
        }
        table.name = Text(header, "ReportName");
        table.basis = Text(header, "ReportBasis");
        table.startPeriod = Text(header, "StartPeriod");
        table.endPeriod = Text(header, "EndPeriod");
        simdjson::dom::element list;
        if (JsonMember(columns, "Column", list) && list.is_array()) {
            const simdjson::dom::array all = list.get_array().value_unsafe();
            for (simdjson::dom::element column : all) {
                table.columns.push_back(Text(column, "ColTitle"));
                table.columnKeys.push_back(ColumnKey(column));
            }
        }
        std::vector<wxString> path;
        if (JsonMember(root, "Rows", rows) && !ReadRows(rows, path)) {
            error = "is damaged: its rows nest too deeply";
            return false;
        }
        return true;
    }

    // The row walk both forms share reads cells and inner rows here.
    template <typename Reader, typename Node>
    friend bool AddRow(Reader&, ReportTable&, Node, const RowParts<Node>&, std::vector<wxString>&, const wxString&);

private:
    static wxString Text(simdjson::dom::element object, const char* name)
    {
        simdjson::dom::element member;
        return JsonMember(object, name, member) ? JsonValueText(member) : wxString();
    }

    // The value of the column's "ColKey" metadata.
    static wxString ColumnKey(simdjson::dom::element column)
    {
        simdjson::dom::element list;
        if (!JsonMember(column, "MetaData", list) || !list.is_array())
            return wxString();
        const simdjson::dom::array all = list.get_array().value_unsafe();
        for (simdjson::dom::element item : all) {
            if (Text(item, "Name") == "ColKey")
                return Text(item, "Value");
        }
        return wxString();
    }

    static wxString FirstId(simdjson::dom::element holder)
    {
        simdjson::dom::element list;
        if (!JsonMember(holder, "ColData", list) || !list.is_array() || list.get_array().value_unsafe().size() == 0)
            return wxString();
        return Text(list.get_array().value_unsafe().at(0).value_unsafe(), "id");
    }

    static std::vector<wxString> Cells(simdjson::dom::element holder)
    {
        std::vector<wxString> cells;
        simdjson::dom::element list;
        if (JsonMember(holder, "ColData", list) && list.is_array()) {
            const simdjson::dom::array all = list.get_array().value_unsafe();
            for (simdjson::dom::element cell : all)
                cells.push_back(Text(cell, "value"));
        }
        return cells;
    }

    bool ReadRows(simdjson::dom::element rows, std::vector<wxString>& path, const wxString& sectionId = wxString())
    {
        if (path.size() > kMaxSectionDepth)
            return false;
        simdjson::dom::element list;
        if (!JsonMember(rows, "Row", list) || !list.is_array())
            return true;
        const simdjson::dom::array all = list.get_array().value_unsafe();
        for (simdjson::dom::element row : all) {
            RowParts<simdjson::dom::element> parts;
            parts.group = Text(row, "group");
            parts.hasHeader = JsonMember(row, "Header", parts.header);
            parts.hasRows = JsonMember(row, "Rows", parts.rows);
            parts.hasSummary = JsonMember(row, "Summary", parts.summary);
            if (!AddRow(*this, table, row, parts, path, sectionId))
                return false;
        }
        return true;
    }

    ReportTable& table;
};

class XmlReader {
public:
    explicit XmlReader(ReportTable& table) : table(table) {}

    bool Read(const wxXmlNode* root, wxString& error)
    {
        if (!root || root->GetName() != "Report") {
            error = "is no report: its root is not a Report element";
            return false;
        }
        for (const wxXmlNode* child = root->GetChildren(); child; child = child->GetNext()) {
            if (child->GetType() != wxXML_ELEMENT_NODE)
                continue;
            if (child->GetName() == "Header") {
                table.name = ChildText(child, "ReportName");
                table.basis = ChildText(child, "ReportBasis");
                table.startPeriod = ChildText(child, "StartPeriod");
                table.endPeriod = ChildText(child, "EndPeriod");
            } else if (child->GetName() == "Columns") {
                for (const wxXmlNode* column = child->GetChildren(); column; column = column->GetNext()) {
                    if (column->GetType() != wxXML_ELEMENT_NODE || column->GetName() != "Column")
                        continue;
                    table.columns.push_back(ChildText(column, "ColTitle"));
                    table.columnKeys.push_back(ColumnKey(column));
                }
            } else if (child->GetName() == "Rows") {
                std::vector<wxString> path;
                if (!ReadRows(child, path)) {
                    error = "is damaged: its rows nest too deeply";
                    return false;
                }
            }
        }
        return true;
    }

    // The row walk both forms share reads cells and inner rows here.
    template <typename Reader, typename Node>
    friend bool AddRow(Reader&, ReportTable&, Node, const RowParts<Node>&, std::vector<wxString>&, const wxString&);

private:
    static const wxXmlNode* Child(const wxXmlNode* node, const char* name)
    {
        for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
            if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == name)
                return child;
        }
        return nullptr;
    }

    static wxString ChildText(const wxXmlNode* node, const char* name)
    {
        const wxXmlNode* child = Child(node, name);
        return child ? child->GetNodeContent() : wxString();
    }

    static wxString ColumnKey(const wxXmlNode* column)
    {
        for (const wxXmlNode* item = column->GetChildren(); item; item = item->GetNext()) {
            if (item->GetType() == wxXML_ELEMENT_NODE && item->GetName() == "MetaData" &&
                ChildText(item, "Name") == "ColKey")
                return ChildText(item, "Value");
        }
        return wxString();
    }

    static wxString FirstId(const wxXmlNode* holder)
    {
        const wxXmlNode* first = Child(holder, "ColData");
        return first ? first->GetAttribute("id") : wxString();
    }

    static std::vector<wxString> Cells(const wxXmlNode* holder)
    {
        std::vector<wxString> cells;
        for (const wxXmlNode* cell = holder->GetChildren(); cell; cell = cell->GetNext()) {
            if (cell->GetType() == wxXML_ELEMENT_NODE && cell->GetName() == "ColData")
                cells.push_back(cell->GetAttribute("value"));
        }
        return cells;
    }

    bool ReadRows(const wxXmlNode* rows, std::vector<wxString>& path, const wxString& sectionId = wxString())
    {
        if (path.size() > kMaxSectionDepth)
            return false;
        for (const wxXmlNode* row = rows->GetChildren(); row; row = row->GetNext()) {
            if (row->GetType() != wxXML_ELEMENT_NODE || row->GetName() != "Row")
                continue;
            RowParts<const wxXmlNode*> parts;
            parts.group = row->GetAttribute("group");
            parts.header = Child(row, "Header");
            parts.rows = Child(row, "Rows");
            parts.summary = Child(row, "Summary");
            parts.hasHeader = parts.header != nullptr;
            parts.hasRows = parts.rows != nullptr;
            parts.hasSummary = parts.summary != nullptr;
            if (!AddRow(*this, table, row, parts, path, sectionId))
                return false;
        }
        return true;
    }

    ReportTable& table;
};

} // namespace

size_t ReportTable::Depth() const
{
    size_t depth = 0;
    for (const ReportRow& row : rows)
        depth = std::max(depth, row.path.size());
    return depth;
}

int ReportTable::Column(const wxString& key, const wxString& title) const
{
    for (size_t i = 0; i < columnKeys.size(); ++i) {
        if (!key.empty() && columnKeys[i] == key)
            return static_cast<int>(i);
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == title)
            return static_cast<int>(i);
    }
    return -1;
}

size_t ReportTable::Width() const
{
    size_t width = columns.size();
    for (const ReportRow& row : rows)
        width = std::max(width, row.cells.size());
    return width;
}

std::vector<bool> ReportTable::AmountColumns() const
{
    std::vector<bool> amounts(Width(), true), filled(Width(), false);
    for (const ReportRow& row : rows) {
        for (size_t i = 0; i < row.cells.size(); ++i) {
            if (row.cells[i].empty() || !amounts[i])
                continue;
            std::int64_t value = 0;
            amounts[i] = ParseAmount(row.cells[i], value);
            filled[i] = true;
        }
    }
    for (size_t i = 0; i < amounts.size(); ++i)
        amounts[i] = amounts[i] && filled[i];
    return amounts;
}

bool ReadReportText(const std::string& text, ReportTable& table, wxString& error)
{
    table = ReportTable();
    const size_t first = text.find_first_not_of(" \t\r\n\xef\xbb\xbf");
    if (first != std::string::npos && text[first] == '{') {
        JsonDocument document;
        std::string parseError;
        if (!document.Parse(text, parseError)) {
            error = "is damaged: " + wxString::FromUTF8(parseError);
            return false;
        }
        return JsonReader(table).Read(document.Root(), error);
    }
    if (first != std::string::npos && text[first] == '<') {
        if (!XmlDepthWithin(text)) {
            error = "is damaged: it nests too deeply";
            return false;
        }
        wxLogNull quiet; // the parser's complaints; the error says it
        wxMemoryInputStream stream(text.data(), text.size());
        wxXmlDocument document;
        if (!document.Load(stream, "UTF-8") || !document.GetRoot()) {
            error = "is damaged: it is no well-formed XML";
            return false;
        }
        return XmlReader(table).Read(document.GetRoot(), error);
    }
    error = "is no report in JSON or XML";
    return false;
}

bool ReadReportFile(const wxString& path, ReportTable& table, wxString& error)
{
    std::string text;
    if (!ReadFileBytes(path, text)) {
        error = "cannot be read";
        return false;
    }
    return ReadReportText(text, table, error);
}
