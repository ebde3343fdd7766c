#include "QBCommon/QBOnline.h"

// Placeholder bodies of the authorisation flow.
bool QBOnline::GetAuthorised() { return false; }
bool QBOnline::ReAuthorise() { return false; }
bool QBOnline::DeAuthorise() { return false; }
bool QBOnline::DecodeXMLResponse(bool, std::string*, std::string*) { return false; }
