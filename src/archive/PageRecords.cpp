#include "archive/PageRecords.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "Common/FileBytes.h"
#include "Common/JsonReader.h"
#include "Common/XmlLoad.h"
#include "archive/JsonValue.h"
#include "archive/XmlRecordBuilder.h"

namespace archive {

std::string RecordId(const Value& record)
{
    const Value* id = record.Find("Id");
    if (!id)
        return std::string();
    if (id->IsObject()) // an XML Id with attributes
        id = id->Find("value");
    return id ? id->text() : std::string();
}

namespace {

std::string FileName(const wxString& path)
{
    return wxFileName(path).GetFullName().utf8_string();
}

PageRead Visit(Value& record, const RecordSource::RecordVisitor& each)
{
    return each(RecordId(record), record) ? PageRead::Read : PageRead::Stopped;
}

// The records of an entity in a query page's QueryResponse.
simdjson::error_code ReadQueryRecords(simdjson::ondemand::value response, const std::string& entity,
                                      const RecordSource::RecordVisitor& each, PageRead& result)
{
    simdjson::ondemand::object query;
    if (auto code = response.get_object().get(query))
        return code;
    for (auto member : query) {
        std::string_view name;
        if (auto code = member.unescaped_key().get(name))
            return code;
        if (name != entity)
            continue;
        simdjson::ondemand::array records;
        if (auto code = member.value().get_array().get(records))
            return code;
        for (auto element : records) {
            simdjson::ondemand::value item;
            Value record;
            if (auto code = element.get(item))
                return code;
            if (auto code = ReadJsonValue(item, record))
                return code;
            if ((result = Visit(record, each)) == PageRead::Stopped)
                return simdjson::SUCCESS;
        }
    }
    return simdjson::SUCCESS;
}

simdjson::error_code ReadJsonRecords(simdjson::ondemand::object root, const std::string& entity,
                                     const RecordSource::RecordVisitor& each, PageRead& result)
{
    for (auto field : root) {
        std::string_view key;
        simdjson::ondemand::value value;
        if (auto code = field.unescaped_key().get(key))
            return code;
        if (auto code = field.value().get(value))
            return code;
        if (key == entity) { // a read: the company information
            Value record;
            if (auto code = ReadJsonValue(value, record))
                return code;
            result = Visit(record, each);
        } else if (key == "QueryResponse") {
            if (auto code = ReadQueryRecords(value, entity, each, result))
                return code;
        }
        if (result == PageRead::Stopped)
            return simdjson::SUCCESS;
    }
    return simdjson::SUCCESS;
}

// A reader per level of nesting: a visitor may read another page (the
// comparison reads the older side while it walks the newer), and a reader
// serves one document at a time. Each keeps its room for the next page.
class NestedReader {
public:
    NestedReader() { ++depth; }
    ~NestedReader() { --depth; }
    simdjson::error_code Get(size_t size, simdjson::ondemand::parser*& reader)
    {
        if (depth == 1)
            return ThreadJsonReader(size, reader);
        thread_local std::vector<std::unique_ptr<simdjson::ondemand::parser>> inner;
        if (inner.size() < static_cast<size_t>(depth - 1))
            inner.resize(depth - 1);
        auto& own = inner[depth - 2];
        if (!own)
            own = std::make_unique<simdjson::ondemand::parser>();
        reader = own.get();
        if (size <= own->capacity() && own->max_depth() == kJsonReaderMaxDepth)
            return simdjson::SUCCESS;
        return own->allocate(std::max(size, own->capacity()), kJsonReaderMaxDepth);
    }

private:
    static thread_local int depth;
};

thread_local int NestedReader::depth = 0;

PageRead ReadJsonPage(const wxString& path, std::string& bytes, const std::string& entity,
                      const RecordSource::RecordVisitor& each, std::string& error)
{
    const size_t size = bytes.size();
    bytes.resize(size + simdjson::SIMDJSON_PADDING);
    const simdjson::padded_string_view text(bytes.data(), size, bytes.size());
    NestedReader nested;
    simdjson::ondemand::parser* reader = nullptr;
    simdjson::ondemand::document document;
    simdjson::ondemand::object root;
    PageRead result = PageRead::Read;
    simdjson::error_code code = nested.Get(size, reader);
    if (!code)
        code = reader->iterate(text).get(document);
    if (!code)
        code = document.get_object().get(root);
    if (!code)
        code = ReadJsonRecords(root, entity, each, result);
    if (code) {
        error = FileName(path) + ": not valid JSON (" + simdjson::error_message(code) + ")";
        return PageRead::Failed;
    }
    return result;
}

// The toolkit's parser for the documents the plain reader declines: the
// same handler walks its tree.
bool WalkXml(const wxXmlNode* node, XmlRecordBuilder& builder)
{
    std::vector<XmlAttribute> attributes;
    std::vector<std::string> texts;
    for (const wxXmlAttribute* a = node->GetAttributes(); a; a = a->GetNext()) {
        texts.push_back(a->GetName().utf8_string());
        texts.push_back(a->GetValue().utf8_string());
    }
    for (size_t i = 0; i + 1 < texts.size(); i += 2)
        attributes.push_back(XmlAttribute{texts[i], texts[i + 1]});
    const std::string name = node->GetName().utf8_string();
    if (!builder.OnStart(name, attributes))
        return false;
    for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() == wxXML_ELEMENT_NODE) {
            if (!WalkXml(child, builder))
                return false;
        } else if (child->GetType() == wxXML_TEXT_NODE || child->GetType() == wxXML_CDATA_SECTION_NODE) {
            const std::string text = child->GetContent().utf8_string();
            if (!text.empty() && !builder.OnText(text))
                return false;
        }
    }
    return builder.OnEnd(name);
}

PageRead ReadXmlPage(const wxString& path, const std::string& bytes, const std::string& entity,
                     const RecordSource::RecordVisitor& each, std::string& error)
{
    // Records the plain reader handed out before it declined are not handed
    // out again.
    size_t handed = 0;
    size_t skip = 0;
    XmlRecordBuilder builder(entity, [&](Value& record) {
        if (skip > 0) {
            --skip;
            return true;
        }
        ++handed;
        return Visit(record, each) == PageRead::Read;
    });
    switch (ReadPlainXml(bytes, builder)) {
    case XmlPlainResult::Read:
        return PageRead::Read;
    case XmlPlainResult::Stopped:
        return PageRead::Stopped;
    case XmlPlainResult::Declined:
        break;
    }
    builder.Reset();
    skip = handed;
    wxXmlDocument document;
    if (!LoadXmlFile(document, path, true) || !document.GetRoot()) {
        error = FileName(path) + ": not valid XML";
        return PageRead::Failed;
    }
    return WalkXml(document.GetRoot(), builder) ? PageRead::Read : PageRead::Stopped;
}

} // namespace

PageRead ReadPageRecords(const wxString& path, bool json, const std::string& entity,
                         const RecordSource::RecordVisitor& each, std::string& error)
{
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) {
        error = FileName(path) + ": cannot be read";
        return PageRead::Failed;
    }
    return json ? ReadJsonPage(path, bytes, entity, each, error) : ReadXmlPage(path, bytes, entity, each, error);
}

PageRead ReadRunRecords(const wxString& folder, const RunManifest& manifest, bool json, const std::string& entity,
                        const RecordSource::RecordVisitor& each, std::string& error, bool skipMissing)
{
    const wxString format = json ? "json" : "xml";
    std::vector<const ManifestFile*> pages;
    for (const ManifestFile& file : manifest.files)
        if (file.format == format && file.entity.utf8_string() == entity)
            pages.push_back(&file);
    std::stable_sort(pages.begin(), pages.end(),
                     [](const ManifestFile* a, const ManifestFile* b) { return a->page < b->page; });
    for (const ManifestFile* file : pages) {
        const wxString path = wxFileName(folder, file->name).GetFullPath();
        if (skipMissing && !wxFileName::FileExists(path))
            continue;
        const PageRead read = ReadPageRecords(path, json, entity, each, error);
        if (read != PageRead::Read)
            return read;
    }
    return PageRead::Read;
}

} // namespace archive
