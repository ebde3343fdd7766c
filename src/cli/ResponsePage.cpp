#include "cli/ResponsePage.h"

#include <string_view>

#include <simdjson.h>

#include "Common/XmlLoad.h"

bool IsXMLResponsePage(const std::string& bytes)
{
    std::string root, firstChild;
    return ReadXmlTopNames(bytes, root, firstChild) && root == "IntuitResponse" && !firstChild.empty() &&
           firstChild != "Fault";
}

bool IsJSONResponsePage(const std::string& bytes, simdjson::ondemand::parser& reader)
{
    std::string_view text(bytes);
    // A byte order mark before the document, as some writers put it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    const size_t room = bytes.capacity() - (bytes.size() - text.size());
    simdjson::ondemand::document document;
    simdjson::ondemand::object root;
    if (reader.iterate(text.data(), text.size(), room).get(document) || document.get_object().get(root))
        return false;
    bool holdsObject = false;
    for (auto item : root) {
        simdjson::ondemand::field member;
        std::string_view key;
        simdjson::ondemand::json_type type;
        if (std::move(item).get(member) || member.unescaped_key().get(key) || member.value().type().get(type))
            return false;
        if (key == "Fault" || key == "fault")
            return false;
        holdsObject |= type == simdjson::ondemand::json_type::object;
    }
    return holdsObject;
}
