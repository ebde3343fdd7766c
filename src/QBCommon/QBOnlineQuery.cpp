#include "QBCommon/QBOnline.h"

// Placeholder bodies of the queries and response checks.
bool QBOnline::GetQueryToFile(const wxString&, bool) { return false; }
bool QBOnline::DoRequestURLFile(const std::string&, const std::string&, bool) { return false; }
bool QBOnline::CheckFormat(bool, bool, bool) { return false; }
void QBOnline::DecodeXMLErrorMessage() {}
