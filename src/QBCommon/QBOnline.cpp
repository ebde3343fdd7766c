#include "QBCommon/QBOnline.h"

#include "QBCommon/OAuth.h"

// Placeholder bodies of the service client.
QBOnline::QBOnline() {}
QBOnline::~QBOnline() {}
bool QBOnline::Connect(QBLockFile*, wxString, wxString) { return false; }
void QBOnline::Disconnect() {}
bool QBOnline::GetCompanyInfo(wxString&, bool, bool) { return false; }
bool QBOnline::ReadCompanyName(const wxXmlDocument&, wxString&) { return false; }
bool QBOnline::ReadCompanyName(simdjson::dom::element, wxString&) { return false; }
int QBOnline::GetAuthorisationAge() const { return -1; }
void QBOnline::ResetSigning() {}
