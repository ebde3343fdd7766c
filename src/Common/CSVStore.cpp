#include "Common/CSVStore.h"

#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>

#include <wx/log.h>

#include "Common/FileBytes.h"
#include "Common/JsonReader.h"
#include "Common/NumberText.h"

namespace {

using simdjson::ondemand::json_type;

// The depth of the JSON parser's default limit. A value nested deeper is
// refused with its own message rather than walked, so the call stack stays
// bounded; the reader goes two levels further so that the refusal is ours.
const size_t kMaxDepth = kJsonReaderMaxDepth - 2;

// A table is held whole in memory and every written line has `width`
// fields, so a document that flattens into too many cells, or into a file of
// too many fields, is refused rather than allowed to exhaust the machine.
// A page of 1000 invoices with their line arrays needs well under a million
// cells.
const size_t kMaxStoredCells = size_t(1) << 24; // about half a gigabyte
const size_t kMaxFields = size_t(1) << 28;      // rows times width
// The longest cell of the first row a rendering keeps for GetValue.
const size_t kLongestKeptCell = 4096;

// QuoteCSVField on UTF-8 bytes: CR LF becomes LF, quotes are doubled, the
// whole is put in quotes. Every byte it looks at is ASCII, so working on the
// bytes gives exactly the characters of the wide-string version, without two
// conversions per cell.
void QuoteInto(std::string& out, std::string_view text)
{
    out.clear();
    out.reserve(text.size() + 2);
    out += '"';
    // Most cells need neither change: their text goes in as one piece.
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            out.append(text, start, i + 1 - start);
            out += '"';
            start = i + 1;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out.append(text, start, i - start);
            start = i + 1;
        }
    }
    out.append(text, start, std::string_view::npos);
    out += '"';
}

std::string_view TrimTrailingSpace(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The text of a value as it stands, for documents and their values alike.
simdjson::simdjson_result<std::string_view> RawToken(simdjson::ondemand::value& value)
{
    return value.raw_json_token();
}

simdjson::simdjson_result<std::string_view> RawToken(simdjson::ondemand::document& document)
{
    return document.raw_json_token();
}

// The text of a JSON string that holds no escape is its raw text, up to the
// closing quote. Taking it from there spares unescaping a copy into the
// reader's string buffer, which is kept until the next page and would grow
// with every key and string of this one. False for a string with escapes.
bool PlainString(const char* afterQuote, std::string_view& text)
{
    // The reader's first stage found the closing quote of every string.
    const char* quote = afterQuote;
    while (*quote != '"' && *quote != '\\')
        ++quote;
    if (*quote == '\\')
        return false;
    text = std::string_view(afterQuote, static_cast<size_t>(quote - afterQuote));
    return true;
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
    renderedLines = nullptr;
}

bool CSVStore::LoadJSON(const wxString& path)
{
    Clear();
    std::string text;
    return ReadFileBytes(path, text) && Load(text);
}

bool CSVStore::LoadJSON(simdjson::dom::element value)
{
    Clear();
    std::string text = simdjson::minify(value);
    return Load(text);
}

bool CSVStore::LoadJSONText(std::string& text)
{
    Clear();
    return Load(text);
}

bool CSVStore::Load(std::string& text)
{
    rowPending = false;
    Row top;
    KeyNode root{std::string(), std::string()};
    bool ok = FlattenText(text, root, top);
    if (ok && !top.empty()) {
        if (top.size() > width)
            width = static_cast<uint32_t>(top.size());
        if (rowPending)
            StoreRow(top);
        if (!refused && width > 0 && storedRows > kMaxFields / width)
            Refuse(Refusal::TooManyFields);
        if (!refused)
            loaded = true;
    }
    if (refused) {
        Clear();
        return false;
    }
    return ok;
}

bool CSVStore::Render(std::string& json, std::string& lines)
{
    Clear();
    // Room for the lines up front: reserved memory costs nothing until it
    // is written, growing by copies costs the page's size again each time.
    // Where the address space is limited, the lines grow as they come.
    lines.clear();
    try {
        lines.reserve(json.size() * 2);
    } catch (const std::bad_alloc&) {
    }
    renderedLines = &lines;
    rendering = true;
    bool ok;
    try {
        ok = Load(json);
    } catch (const std::bad_alloc&) {
        rendering = false;
        Clear();
        throw;
    }
    rendering = false;
    return ok;
}

bool CSVStore::WriteRendered(const std::function<bool(std::string_view)>& write) const
{
    if (!columns.empty() && !columnIndex.empty()) {
        std::string header;
        std::string quoted;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                header += ',';
            QuoteInto(quoted, columns[i]);
            header += quoted;
        }
        EndLine(header, columns.size());
        if (!write(header))
            return false;
    }
    // The lines go out straight from the rendered text, in runs that end
    // where a line is short of the table's width and needs its padding.
    const std::string padding(width, ',');
    const std::string_view text = renderedLines ? std::string_view(*renderedLines) : std::string_view();
    size_t runStart = 0;
    for (const auto& row : renderedRows) {
        if (row.second >= width)
            continue;
        const size_t lineEnd = row.first - 1; // before its line feed
        if (!write(text.substr(runStart, lineEnd - runStart)) ||
            !write(std::string_view(padding).substr(0, width - row.second)))
            return false;
        runStart = lineEnd;
    }
    return runStart == text.size() || write(text.substr(runStart));
}

void CSVStore::EndLine(std::string& text, size_t fields) const
{
    if (fields < width)
        text.append(width - fields, ',');
    text += '\n';
}

bool CSVStore::LoadJSONRecursive(simdjson::dom::element value, wxString name, Row& row)
{
    std::string text = simdjson::minify(value);
    KeyNode node(std::string(), std::string(name.utf8_str()));
    return FlattenText(text, node, row) && !refused;
}

bool CSVStore::Refuse(Refusal why)
{
    if (!refused) {
        switch (why) {
        case Refusal::TooDeep:
            wxLogError("JSON document nested too deeply to convert (more than %u levels)\n",
                       static_cast<unsigned>(kMaxDepth));
            break;
        case Refusal::TooManyCells:
            wxLogError("JSON document too large to convert to a table (more than %zu cells)\n", kMaxStoredCells);
            break;
        case Refusal::NoMemory:
            wxLogError("Not enough memory to read the JSON document\n");
            break;
        case Refusal::TooManyFields:
            wxLogError("JSON document too large to convert to a table (more than %zu fields, lines times "
                       "columns)\n",
                       kMaxFields);
            break;
        }
    }
    refused = true;
    return false;
}

bool CSVStore::Fail(simdjson::error_code error)
{
    if (!refused) {
        wxLogError("%s", simdjson::error_message(error));
        wxLogError("ERROR: the JSON document is not well-formed");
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
        Refuse(Refusal::TooManyCells);
        return;
    }
    if (!rendering) {
        rows.push_back(row);
        return;
    }
    // Rendered rows keep only their text; the first one is also kept for
    // GetValue, without cells too long to be a count or a name, so that a
    // huge value is not held once more.
    if (rows.empty()) {
        rows.emplace_back(row.size());
        for (size_t i = 0; i < row.size(); ++i)
            if (row[i].size() <= kLongestKeptCell)
                rows.front()[i] = row[i];
    }
    // The line in one piece: its cells, the commas between them and its line
    // feed.
    size_t length = row.empty() ? 1 : row.size();
    for (const std::string& cell : row)
        length += cell.size();
    std::string& lines = *renderedLines;
    const size_t start = lines.size();
    lines.resize(start + length);
    char* out = &lines[start];
    for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0)
            *out++ = ',';
        std::memcpy(out, row[i].data(), row[i].size());
        out += row[i].size();
    }
    *out = '\n';
    renderedRows.emplace_back(lines.size(), static_cast<uint32_t>(row.size()));
}

std::string& CSVStore::CellForWriting(Row& row, size_t column)
{
    if (row.size() < columns.size())
        row.resize(columns.size());
    journal.emplace_back(column, std::move(row[column]));
    row[column].clear();
    return row[column];
}

bool CSVStore::FlattenText(std::string& text, KeyNode& node, Row& row)
{
    // A byte order mark before the document, as some writers put it.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    simdjson::ondemand::parser* reader = nullptr;
    if (const auto error = ThreadJsonReader(text.size(), reader))
        return error == simdjson::MEMALLOC ? Refuse(Refusal::NoMemory) : Fail(error);
    text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
    simdjson::ondemand::document document;
    if (const auto error = reader->iterate(text.data(), text.size(), text.capacity()).get(document))
        return Fail(error);
    json_type type;
    if (const auto error = document.type().get(type))
        return Fail(error);
    if (type == json_type::object || type == json_type::array) {
        simdjson::ondemand::value root;
        if (const auto error = document.get_value().get(root))
            return Fail(error);
        if (!Flatten(root, node, row, 0))
            return false;
    } else {
        // A scalar taken as its text (null, a number beyond 64 bits) is left
        // unread; its text then runs to the end when nothing follows it.
        std::string_view token;
        if (const auto error = RawToken(document).get(token))
            return Fail(error);
        if (!FlattenScalar(document, node, row))
            return false;
        if (token.data() + token.size() == text.data() + text.size())
            return !refused;
    }
    // Past the end of the text once the whole document was read; anything
    // still in front of the reader is text after it.
    if (!document.current_location().error())
        return Fail(simdjson::TRAILING_CONTENT);
    return !refused;
}

bool CSVStore::Flatten(simdjson::ondemand::value value, KeyNode& node, Row& row, size_t depth)
{
    if (refused)
        return false;
    if (depth > kMaxDepth)
        return Refuse(Refusal::TooDeep);
    json_type type;
    if (const auto error = value.type().get(type))
        return Fail(error);
    if (row.size() < columns.size())
        row.resize(columns.size());

    if (type == json_type::array) {
        simdjson::ondemand::array array;
        if (const auto error = value.get_array().get(array))
            return Fail(error);
        return FlattenArray(array, node, row, depth);
    }
    if (type == json_type::object) {
        simdjson::ondemand::object object;
        if (const auto error = value.get_object().get(object))
            return Fail(error);
        return FlattenObject(object, node, row, depth);
    }
    return FlattenScalar(value, node, row);
}

bool CSVStore::FlattenArray(simdjson::ondemand::array array, KeyNode& node, Row& row, size_t depth)
{
    // Each element works on the parent's row itself and every cell it changes
    // is put back afterwards, which is the same as working on a copy of the
    // row but copies only the rows that are stored. An empty array adds no
    // column.
    int32_t column = -1;
    KeyNode* child = nullptr;
    size_t number = 0, length = 0, mark = 0;
    for (auto item : array) {
        simdjson::ondemand::value element;
        if (const auto error = item.get(element))
            return Fail(error);
        if (number == 0) {
            column = ColumnOf(node);
            if (row.size() < columns.size())
                row.resize(columns.size());
            child = &node.Elements();
            length = row.size();
            mark = journal.size();
        }
        CellForWriting(row, column) = std::to_string(++number);
        rowPending = true;
        Flatten(element, *child, row, depth + 1);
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

bool CSVStore::FlattenObject(simdjson::ondemand::object object, KeyNode& node, Row& row, size_t depth)
{
    // Scalars first, then objects, then arrays, each in document order: the
    // record's own values are in the row before its arrays copy it. Each
    // member is read in its own pass only; the others step over it.
    node.cursor = 0;
    bool hasObjects = false, hasArrays = false;
    for (int pass = 0; pass < 3; ++pass) {
        if (pass > 0) {
            // Most objects of a page hold scalars only.
            if ((pass == 1 && !hasObjects) || (pass == 2 && !hasArrays))
                continue;
            if (const auto error = object.reset().error())
                return Fail(error);
        }
        for (auto item : object) {
            simdjson::ondemand::field member;
            if (const auto error = std::move(item).get(member))
                return Fail(error);
            json_type type;
            if (const auto error = member.value().type().get(type))
                return Fail(error);
            const int memberPass = type == json_type::object ? 1 : (type == json_type::array ? 2 : 0);
            hasObjects |= memberPass == 1;
            hasArrays |= memberPass == 2;
            if (memberPass != pass)
                continue;
            std::string_view key;
            if (!PlainString(member.key().raw(), key)) {
                if (const auto error = member.unescaped_key().get(key))
                    return Fail(error);
            }
            Flatten(member.value(), node.Member(key), row, depth + 1);
            if (refused)
                return false;
        }
    }
    return true;
}

template <class Value> bool CSVStore::FlattenScalar(Value& value, KeyNode& node, Row& row)
{
    json_type type;
    if (const auto error = value.type().get(type))
        return Fail(error);
    std::string& cell = CellForWriting(row, ColumnOf(node));
    switch (type) {
    case json_type::string: {
        std::string_view text;
        bool plain = false;
        // A value left unread is stepped over by its parent; a document
        // alone must be read to its end.
        if constexpr (std::is_same_v<Value, simdjson::ondemand::value>) {
            if (const auto error = RawToken(value).get(text))
                return Fail(error);
            plain = PlainString(text.data() + 1, text);
        }
        if (!plain) {
            if (const auto error = value.get_string().get(text))
                return Fail(error);
        }
        QuoteInto(cell, text);
        break;
    }
    case json_type::boolean: {
        bool truth = false;
        if (const auto error = value.get_bool().get(truth))
            return Fail(error);
        cell = truth ? "true" : "false";
        break;
    }
    case json_type::null: {
        std::string_view text;
        if (const auto error = RawToken(value).get(text))
            return Fail(error);
        if (TrimTrailingSpace(text) != "null")
            return Fail(simdjson::N_ATOM_ERROR);
        cell = "null";
        break;
    }
    case json_type::number: {
        simdjson::ondemand::number number;
        if (!value.get_number().get(number)) {
            switch (number.get_number_type()) {
            case simdjson::ondemand::number_type::signed_integer:
                cell = std::to_string(number.get_int64());
                break;
            case simdjson::ondemand::number_type::unsigned_integer:
                cell = std::to_string(number.get_uint64());
                break;
            default:
                cell = FormatDouble(number.get_double());
                break;
            }
            break;
        }
        std::string_view text;
        if (const auto error = RawToken(value).get(text))
            return Fail(error);
        text = TrimTrailingSpace(text);
        if (!IsJsonNumberText(text))
            return Fail(simdjson::NUMBER_ERROR);
        cell.assign(text);
        break;
    }
    default:
        return Fail(simdjson::INCORRECT_TYPE);
    }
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
    // Line feeds as they are on every system (see WriteOutputFile).
    wxFFile file(path, "wb");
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
