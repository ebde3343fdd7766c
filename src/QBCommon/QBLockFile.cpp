#include "QBCommon/QBLockFile.h"

// Placeholder bodies of the credential file.
int AuthorisationAgeDays(const wxDateTime&, const wxDateTime&) { return 0; }
QBLockFile::QBLockFile() {}
QBLockFile::~QBLockFile() {}
bool QBLockFile::Load(const wxString&) { return false; }
bool QBLockFile::CheckPassword(wxString&) { return false; }
void QBLockFile::CreateFile(wxString&) {}
bool QBLockFile::SaveAuthentication(wxString&, const wxString&, const std::string&, const std::string&, wxDateTime) { return false; }
bool QBLockFile::LoadAuthentication(wxString, wxString&, std::string&, std::string&, wxDateTime&) { return false; }
int QBLockFile::ChooseCompany(wxString&) { return -1; }
bool QBLockFile::SaveFile() { return false; }
void QBLockFile::Reset() {}
wxString QBLockFile::GetFilePath() const { return wxString(); }
wxString QBLockFile::HashPassword(const wxString&) { return wxString(); }
