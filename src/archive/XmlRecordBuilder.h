// Turns the elements of a response page into record trees shaped like the
// service's JSON of the same records.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Common/XmlPlainReader.h"
#include "archive/RecordValue.h"

namespace archive {

class XmlRecordBuilder : public XmlPlainHandler {
public:
    // `record` is called for each element named `entity` directly under the
    // root or under the root's QueryResponse; it answers false to stop.
    XmlRecordBuilder(std::string entity, std::function<bool(Value&)> record);

    void OnDeclaration(std::string_view, std::string_view) override {}
    bool OnStart(std::string_view name, const std::vector<XmlAttribute>& attributes) override;
    bool OnEnd(std::string_view name) override;
    bool OnText(std::string_view text) override;

    // Back to the state before the first element, to read a document again.
    void Reset();

private:
    struct Node {
        std::string name;
        std::vector<Value::Member> attributes;
        std::string text;
        std::vector<Value::Member> children;
    };
    static Value Finish(Node& node);

    std::string entity;
    std::function<bool(Value&)> record;
    // Names of the open elements above a record, the record's own included.
    std::vector<std::string> path;
    // The record being built and its open elements.
    std::vector<Node> open;
};

} // namespace archive
