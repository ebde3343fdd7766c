#include "QBCommon/QBOnline.h"

#include <wx/log.h>
#include <wx/xml/xml.h>

#include "Common/JsonDocument.h"
#include "Common/NumberText.h"

bool QBOnline::ReadQueryNumResults(const wxXmlDocument& doc, int& count)
{
    count = 0;
    const wxXmlNode* root = doc.GetRoot();
    if (!root)
        return false;
    if (root->GetName() != "IntuitResponse") {
        wxLogDebug("Query: XML file is not valid IntuitResponse.");
        return false;
    }
    // The first child node, whatever its kind: a text node is no QueryResponse.
    const wxXmlNode* first = root->GetChildren();
    if (!first || first->GetName() != "QueryResponse") {
        wxLogDebug("Query: XML IntuitResponse is not QueryResponse.");
        return false;
    }
    const wxString text = first->GetAttribute("maxResults", wxString());
    int value = 0;
    if (text.empty() || !ParseBase10Int(std::string(text.utf8_str()), value))
        return false;
    count = value;
    return true;
}

bool QBOnline::ReadQueryNumResults(simdjson::dom::element value, int& count)
{
    if (value.type() != simdjson::dom::element_type::OBJECT)
        return false;
    simdjson::dom::element response;
    if (!JsonMember(value, "QueryResponse", response)) {
        wxLogDebug("Query: JSON Response is not QueryResponse.");
        return false;
    }
    simdjson::dom::element maxResults;
    if (!JsonMember(response, "maxResults", maxResults)) {
        wxLogDebug("Query: maxResults field not found in QueryResponse JSON file.");
        return false;
    }
    const std::string text = JsonValueTextUTF8(maxResults);
    int parsed = 0;
    if (text.empty() || !ParseBase10Int(text, parsed))
        return false;
    count = parsed;
    return true;
}
