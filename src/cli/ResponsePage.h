// Telling whether a file handed to the convert command is a page of the data
// API at all. Only the top of the document is read: the root element and its
// first child element (XML), or the root object's members (JSON). A page
// that breaks further down is reported by the conversion, which reads it all.
#pragma once

#include <string>

#include <simdjson.h>

// An IntuitResponse whose first child element is not a Fault.
bool IsXMLResponsePage(const std::string& bytes);

// An object holding at least one object (QueryResponse, CompanyInfo or an
// entity) and no member named "Fault" or "fault". `bytes` keeps room behind
// the text for the reader's padding, as ReadFileBytes leaves it.
bool IsJSONResponsePage(const std::string& bytes, simdjson::ondemand::parser& reader);
