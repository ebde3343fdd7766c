#include "QBCommon/QBOnline.h"

// Placeholder bodies of the record count readers.
bool QBOnline::ReadQueryNumResults(const wxXmlDocument&, int& count) { count = 0; return false; }
bool QBOnline::ReadQueryNumResults(simdjson::dom::element, int&) { return false; }
