#include "archive/PageRecords.h"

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

PageRead ReadJsonPage(const wxString& path, std::string& bytes, const std::string& entity,
                      const RecordSource::RecordVisitor& each, std::string& error)
{
    const size_t size = bytes.size();
    bytes.resize(size + simdjson::SIMDJSON_PADDING);
    const simdjson::padded_string_view text(bytes.data(), size, bytes.size());
    simdjson::ondemand::parser* reader = nullptr;
    simdjson::ondemand::document document;
    simdjson::ondemand::object root;
    simdjson::error_code code = ThreadJsonReader(size, reader);
    if (!code)
        code = reader->iterate(text).get(document);
    if (!code)
        code = document.get_object().get(root);
    PageRead result = PageRead::Read;
    for (auto field = root.begin(); !code && field != root.end(); ++field) {
        std::string_view key;
        simdjson::ondemand::value value;
        if ((code = (*field).unescaped_key().get(key)) || (code = (*field).value().get(value)))
            break;
        if (key == entity) { // a read: the company information
            Value record;
            if (!(code = ReadJsonValue(value, record)) && (result = Visit(record, each)) == PageRead::Stopped)
                return result;
            continue;
        }
        if (key != "QueryResponse")
            continue;
        simdjson::ondemand::object query;
        if ((code = value.get_object().get(query)))
            break;
        for (auto member : query) {
            std::string_view name;
            if ((code = member.unescaped_key().get(name)))
                break;
            if (name != entity)
                continue;
            simdjson::ondemand::array records;
            if ((code = member.value().get_array().get(records)))
                break;
            for (auto element : records) {
                simdjson::ondemand::value item;
                Value record;
                if ((code = element.get(item)) || (code = ReadJsonValue(item, record)))
                    break;
                if (Visit(record, each) == PageRead::Stopped)
                    return PageRead::Stopped;
            }
            if (code)
                break;
        }
    }
    if (code) {
        error = FileName(path) + ": not valid JSON (" + simdjson::error_message(code) + ")";
        return PageRead::Failed;
    }
    return PageRead::Read;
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

} // namespace archive
