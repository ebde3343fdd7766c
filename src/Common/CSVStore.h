// Flattens a JSON document into one table: every scalar becomes a cell in the
// column named by its path, every array element a row of its own that repeats
// the values gathered on the way down. Numbers keep the text they are written
// with when they are beyond what 64-bit integers and doubles hold.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <simdjson.h>
#include <wx/ffile.h>
#include <wx/string.h>

class CSVStore {
public:
    typedef std::vector<std::string> Row;

    CSVStore();
    void Clear();
    bool LoadJSON(const wxString& path);
    // A parsed document is flattened from its compact text, so that one
    // reading of documents serves every way in.
    bool LoadJSON(simdjson::dom::element value);
    // The document as text; `text` gets the reader's padding at its end.
    bool LoadJSONText(std::string& text);
    bool LoadJSONRecursive(simdjson::dom::element value, wxString name, Row& row);
    void AddColumn(const wxString& name);
    bool HasColumn(const wxString& name) const;
    bool GetValue(const wxString& column, wxString& text) const;
    bool SaveCSV(const wxString& path);
    bool WriteCSV(wxFFile& file);

    bool IsLoaded() const { return loaded; }
    uint32_t GetWidth() const { return width; }
    const std::vector<std::string>& GetColumns() const { return columns; }
    const std::vector<Row>& GetRows() const { return rows; }

private:
    std::vector<std::string> columns;
    std::map<std::string, int32_t> columnIndex;
    std::vector<Row> rows;
    bool loaded = false;
    uint32_t width = 0;
    bool rowPending = false;

    // The flattening itself works on UTF-8 path keys held in a tree that
    // mirrors the document's paths, so that a value's column is found without
    // building its path text again for every record.
    struct KeyNode;
    bool Flatten(simdjson::ondemand::value value, KeyNode& node, Row& row, size_t depth);
    bool FlattenObject(simdjson::ondemand::object object, KeyNode& node, Row& row, size_t depth);
    bool FlattenArray(simdjson::ondemand::array array, KeyNode& node, Row& row, size_t depth);
    template <class Value> bool FlattenScalar(Value& value, KeyNode& node, Row& row);
    // Flattens the document in `text` from `node` down into `row`.
    bool FlattenText(std::string& text, KeyNode& node, Row& row);
    int32_t ColumnOf(KeyNode& node);
    int32_t AddColumnUTF8(const std::string& name);
    void StoreRow(const Row& row);
    // The cell, emptied, with its former text kept for putting back.
    std::string& CellForWriting(Row& row, size_t column);
    enum class Refusal { TooDeep, TooManyCells, TooManyFields, NoMemory };
    bool Refuse(Refusal why);
    // A fault of the document's text, found while it is read.
    bool Fail(simdjson::error_code error);
    // Set once a document proved faulty, too deep or too large to flatten;
    // the walk then stops.
    bool refused = false;
    size_t storedCells = 0;
    std::vector<std::pair<size_t, std::string>> journal;
    size_t storedRows = 0;

    bool Load(std::string& text);
    void EndLine(std::string& text, size_t fields) const;

    // Converting a response straight into CSV text: the rows are turned
    // into text as they are completed instead of being kept (only the first
    // is kept, for GetValue), which spares building and freeing the whole
    // table (GetValue then knows cells of the first row up to 4 KiB only).
    // WriteRendered then hands the writer, in pieces, the file WriteCSV
    // would write. A std::bad_alloc leaves the store empty. For the backup's copy, which passes a buffer
    // kept from page to page as `lines`: its memory is then faulted in once
    // per run instead of once per page.
    friend class WorkerThread;
    bool Render(std::string& json, std::string& lines);
    bool WriteRendered(const std::function<bool(std::string_view)>& write) const;
    std::string* renderedLines = nullptr;
    bool rendering = false;
    // Each line with its line feed; lines short of the final width get
    // their padding when written.
    std::vector<std::pair<size_t, uint32_t>> renderedRows; // end in the text (after the line feed), fields
};
