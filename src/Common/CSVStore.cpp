#include "Common/CSVStore.h"

#include <string_view>

#include <wx/log.h>
#include <wx/wfstream.h>

#include "Common/JsonDocument.h"
#include "Common/wxJSONFile.h"

namespace {

// Deeper than any document the default JSON parser accepts; a value nested
// deeper than this is refused rather than walked, so the call stack stays
// bounded whatever parser produced the document.
const size_t kMaxDepth = simdjson::DEFAULT_MAX_DEPTH;

// A table is held whole in memory and every written line has `width`
// fields, so a document that flattens into too many cells, or into a file of
// too many fields, is refused rather than allowed to exhaust the machine.
// A page of 1000 invoices with their line arrays needs well under a million
// cells.
const size_t kMaxStoredCells = size_t(1) << 24; // about half a gigabyte
const size_t kMaxFields = size_t(1) << 28;      // rows times width

// QuoteCSVField on UTF-8 bytes: CR LF becomes LF, quotes are doubled, the
// whole is put in quotes. Every byte it looks at is ASCII, so working on the
// bytes gives exactly the characters of the wide-string version, without two
// conversions per cell.
void QuoteInto(std::string& out, std::string_view text)
{
    out.clear();
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

// One path of the document. `name` is the name the flattening passes down
// (empty for the document itself), `key` the column name it stands for ("/"
// for the empty name). Different paths can spell the same key (a member name
// holding "/"), so the column number is always looked up by the key text.
struct CSVStore::KeyNode {
    std::string member; // the last piece of the path
    std::string name;
    std::string key;
    int32_t column = -1;
    std::map<std::string, std::unique_ptr<KeyNode>, std::less<>> members;
    std::unique_ptr<KeyNode> elements;
    // Records of one page mostly list the same members in the same order:
    // the members in the order first met, and where the walk of the current
    // object stands in that order, find most members without a search.
    std::vector<KeyNode*> order;
    size_t orderIndex = 0; // this node's place in its parent's order
    size_t cursor = 0;

    KeyNode(std::string m, std::string n)
        : member(std::move(m)), name(std::move(n)), key(name.empty() ? std::string("/") : name)
    {
    }

    KeyNode& Member(std::string_view memberName)
    {
        if (cursor < order.size() && order[cursor]->member == memberName)
            return *order[cursor++];
        auto found = members.find(memberName);
        if (found == members.end()) {
            std::string child = name.empty() ? std::string(memberName) : name + "/" + std::string(memberName);
            auto node = std::make_unique<KeyNode>(std::string(memberName), std::move(child));
            node->orderIndex = order.size();
            order.push_back(node.get());
            found = members.emplace(std::string(memberName), std::move(node)).first;
        }
        cursor = found->second->orderIndex + 1;
        return *found->second;
    }

    KeyNode& Elements()
    {
        if (!elements)
            elements = std::make_unique<KeyNode>("[]", key + "[]");
        return *elements;
    }
};

CSVStore::CSVStore() {}

void CSVStore::Clear()
{
    columns.clear();
    columnIndex.clear();
    rows.clear();
    loaded = false;
    width = 0;
    rowPending = false;
    refused = false;
    storedCells = 0;
    storedRows = 0;
    journal.clear();
    renderedRows.clear();
}

bool CSVStore::LoadJSON(const wxString& path)
{
    Clear();
    wxFFileInputStream stream(path, "rb");
    if (!stream.IsOk())
        return false;
    Clear();
    JsonDocument document;
    if (!wxJSONFile::LoadFromFile(stream, document)) {
        Clear();
        return false;
    }
    const bool ok = LoadJSON(document.Root());
    if (!ok)
        Clear();
    return ok;
}

bool CSVStore::LoadJSON(simdjson::dom::element value)
{
    Clear();
    return Load(value);
}

bool CSVStore::Load(simdjson::dom::element value)
{
    rowPending = false;
    Row top;
    KeyNode root{std::string(), std::string()};
    bool ok = Flatten(value, root, top, 0);
    if (ok && !top.empty()) {
        if (top.size() > width)
            width = static_cast<uint32_t>(top.size());
        if (rowPending)
            StoreRow(top);
        if (!refused && width > 0 && storedRows > kMaxFields / width)
            Refuse("too large");
        if (!refused)
            loaded = true;
    }
    if (refused) {
        Clear();
        return false;
    }
    return ok;
}

bool CSVStore::RenderCSV(simdjson::dom::element value, std::string& text)
{
    Clear();
    std::string lines;
    rendered = &lines;
    const bool ok = Load(value);
    rendered = nullptr;
    text.clear();
    if (!ok || !loaded)
        return ok;

    text.reserve(lines.size() + renderedRows.size() * 8 + columns.size() * 32);
    if (!columns.empty() && !columnIndex.empty()) {
        std::string quoted;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                text += ',';
            QuoteInto(quoted, columns[i]);
            text += quoted;
        }
        EndLine(text, columns.size());
    }
    size_t start = 0;
    for (const auto& row : renderedRows) {
        text.append(lines, start, row.first - start);
        EndLine(text, row.second);
        start = row.first;
    }
    return true;
}

void CSVStore::EndLine(std::string& text, size_t fields) const
{
    if (fields < width)
        text.append(width - fields, ',');
    text += '\n';
}

bool CSVStore::LoadJSONRecursive(simdjson::dom::element value, wxString name, Row& row)
{
    KeyNode node(std::string(), std::string(name.utf8_str()));
    return Flatten(value, node, row, 0) && !refused;
}

bool CSVStore::Refuse(const char* why)
{
    if (!refused) {
        if (std::string_view(why) == "too deep")
            wxLogError("JSON document nested too deeply to convert (more than %u levels)\n",
                       static_cast<unsigned>(kMaxDepth));
        else
            wxLogError("JSON document too large to convert to a table\n");
    }
    refused = true;
    return false;
}

int32_t CSVStore::AddColumnUTF8(const std::string& name)
{
    const auto found = columnIndex.find(name);
    if (found != columnIndex.end())
        return found->second;
    columns.push_back(name);
    const int32_t column = static_cast<int32_t>(columns.size() - 1);
    columnIndex.emplace(name, column);
    return column;
}

int32_t CSVStore::ColumnOf(KeyNode& node)
{
    if (node.column < 0)
        node.column = AddColumnUTF8(node.key);
    return node.column;
}

void CSVStore::StoreRow(const Row& row)
{
    storedCells += row.size();
    ++storedRows;
    if (storedCells > kMaxStoredCells) {
        Refuse("too large");
        return;
    }
    if (!rendered) {
        rows.push_back(row);
        return;
    }
    // Rendered rows keep only their text; the first one is also kept whole
    // for GetValue.
    if (rows.empty())
        rows.push_back(row);
    for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0)
            *rendered += ',';
        *rendered += row[i];
    }
    renderedRows.emplace_back(rendered->size(), static_cast<uint32_t>(row.size()));
}

std::string& CSVStore::CellForWriting(Row& row, size_t column)
{
    if (row.size() < columns.size())
        row.resize(columns.size());
    journal.emplace_back(column, std::move(row[column]));
    row[column].clear();
    return row[column];
}

bool CSVStore::Flatten(simdjson::dom::element value, KeyNode& node, Row& row, size_t depth)
{
    using simdjson::dom::element_type;
    if (refused)
        return false;
    if (depth > kMaxDepth)
        return Refuse("too deep");

    const element_type type = value.type();
    switch (type) {
    case element_type::ARRAY:
    case element_type::OBJECT:
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
    case element_type::STRING:
    case element_type::BOOL:
    case element_type::NULL_VALUE:
        break;
    default:
        wxLogError("Invalid JSON Type\n");
        return false;
    }

    const bool container = type == element_type::ARRAY || type == element_type::OBJECT;
    if (!container && !node.name.empty())
        ColumnOf(node);
    if (row.size() < columns.size())
        row.resize(columns.size());

    if (type == element_type::ARRAY) {
        const simdjson::dom::array array = value.get_array().value_unsafe();
        if (array.begin() == array.end())
            return true;
        const int32_t column = ColumnOf(node);
        if (row.size() < columns.size())
            row.resize(columns.size());
        KeyNode& child = node.Elements();
        size_t number = 0;
        // Each element works on the parent's row itself and every cell it
        // changes is put back afterwards, which is the same as working on a
        // copy of the row but copies only the rows that are stored.
        const size_t length = row.size();
        const size_t mark = journal.size();
        for (const simdjson::dom::element element : array) {
            CellForWriting(row, column) = std::to_string(++number);
            rowPending = true;
            Flatten(element, child, row, depth + 1);
            if (refused)
                return false;
            if (rowPending)
                StoreRow(row);
            rowPending = false;
            if (refused)
                return false;
            while (journal.size() > mark) {
                row[journal.back().first] = std::move(journal.back().second);
                journal.pop_back();
            }
            row.resize(length);
        }
        if (row.size() < columns.size())
            row.resize(columns.size());
        return true;
    }

    if (type == element_type::OBJECT) {
        const simdjson::dom::object object = value.get_object().value_unsafe();
        // Scalars first, then objects, then arrays, each in document order:
        // the record's own values are in the row before its arrays copy it.
        node.cursor = 0;
        for (int pass = 0; pass < 3; ++pass) {
            for (const simdjson::dom::key_value_pair member : object) {
                const element_type memberType = member.value.type();
                const int memberPass =
                    memberType == element_type::OBJECT ? 1 : (memberType == element_type::ARRAY ? 2 : 0);
                if (memberPass != pass)
                    continue;
                Flatten(member.value, node.Member(member.key), row, depth + 1);
                if (refused)
                    return false;
            }
        }
        return true;
    }

    std::string& cell = CellForWriting(row, ColumnOf(node));
    if (type == element_type::STRING)
        QuoteInto(cell, value.get_string().value_unsafe());
    else
        cell = JsonValueTextUTF8(value);
    rowPending = true;
    return true;
}

void CSVStore::AddColumn(const wxString& name)
{
    AddColumnUTF8(std::string(name.utf8_str()));
}

bool CSVStore::HasColumn(const wxString& name) const
{
    return loaded && !columns.empty() && columnIndex.count(std::string(name.utf8_str())) > 0;
}

bool CSVStore::GetValue(const wxString& column, wxString& text) const
{
    text.clear();
    if (!HasColumn(column))
        return false;
    const int32_t number = columnIndex.find(std::string(column.utf8_str()))->second;
    if (number < 0 || rows.empty() || rows.front().size() <= static_cast<size_t>(number))
        return false;
    text = wxString::FromUTF8(rows.front()[number]);
    return true;
}

bool CSVStore::SaveCSV(const wxString& path)
{
    if (!loaded)
        return false;
    wxFFile file(path, "w");
    if (!file.IsOpened())
        return false;
    bool ok = WriteCSV(file) && file.Flush();
    // Close reports a failed final write on some systems: it counts.
    ok = file.Close() && ok;
    return ok;
}

bool CSVStore::WriteCSV(wxFFile& file)
{
    // The cells are UTF-8 already; they are gathered into large blocks and
    // written as bytes, which is what a UTF-8 text write of them produces.
    const size_t kBlock = 1 << 20;
    std::string block;
    block.reserve(kBlock + 4096);
    auto flush = [&]() {
        const bool ok = block.empty() || file.Write(block.data(), block.size()) == block.size();
        block.clear();
        return ok;
    };

    if (loaded && !columns.empty() && !columnIndex.empty()) {
        std::string quoted;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                block += ',';
            QuoteInto(quoted, columns[i]);
            block += quoted;
        }
        EndLine(block, columns.size());
    }
    for (const Row& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                block += ',';
            block += row[i];
        }
        EndLine(block, row.size());
        if (block.size() >= kBlock && !flush())
            return false;
    }
    return flush();
}
