#include "archive/XmlRecordBuilder.h"

namespace archive {

namespace {

// Namespace declarations and schema types (xsi:type) say how the XML is
// written, not what the record holds: the service's JSON has no such member.
bool IsSchemaAttribute(std::string_view name)
{
    return name == "xmlns" || name.substr(0, 6) == "xmlns:" || name.substr(0, 4) == "xsi:";
}

} // namespace

XmlRecordBuilder::XmlRecordBuilder(std::string entity, std::function<bool(Value&)> record)
    : entity(std::move(entity)), record(std::move(record))
{
}

void XmlRecordBuilder::Reset()
{
    path.clear();
    open.clear();
}

bool XmlRecordBuilder::OnStart(std::string_view name, const std::vector<XmlAttribute>& attributes)
{
    if (open.empty()) {
        path.emplace_back(name);
        const bool underRoot = path.size() == 2;
        const bool inQuery = path.size() == 3 && path[1] == "QueryResponse";
        if (!(name == entity && (underRoot || inQuery)))
            return true;
    }
    Node node;
    node.name = std::string(name);
    for (const XmlAttribute& attribute : attributes)
        if (!IsSchemaAttribute(attribute.name))
            node.attributes.emplace_back(std::string(attribute.name), Value::String(std::string(attribute.value)));
    open.push_back(std::move(node));
    return true;
}

bool XmlRecordBuilder::OnText(std::string_view text)
{
    if (!open.empty())
        open.back().text.append(text);
    return true;
}

Value XmlRecordBuilder::Finish(Node& node)
{
    if (node.children.empty() && node.attributes.empty())
        return Value::String(std::move(node.text));
    Value value = Value::Object();
    if (node.children.empty())
        value.Add("value", Value::String(std::move(node.text)));
    for (Value::Member& attribute : node.attributes)
        value.Add(std::move(attribute.first), std::move(attribute.second));
    // A repeated element becomes one array, where its first occurrence is.
    for (Value::Member& child : node.children) {
        Value* earlier = value.Find(child.first);
        if (!earlier) {
            value.Add(std::move(child.first), std::move(child.second));
            continue;
        }
        if (!earlier->IsArray()) {
            Value array = Value::Array();
            array.Push(std::move(*earlier));
            *earlier = std::move(array);
        }
        earlier->Push(std::move(child.second));
    }
    return value;
}

bool XmlRecordBuilder::OnEnd(std::string_view name)
{
    if (open.empty()) {
        if (!path.empty())
            path.pop_back();
        return true;
    }
    Node node = std::move(open.back());
    open.pop_back();
    Value value = Finish(node);
    if (!open.empty()) {
        open.back().children.emplace_back(std::move(node.name), std::move(value));
        return true;
    }
    (void)name;
    path.pop_back();
    return record(value);
}

} // namespace archive
