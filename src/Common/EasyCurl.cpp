#include "Common/EasyCurl.h"

// Placeholder bodies of the transfer wrapper.
EasyCurl::EasyCurl() {}
EasyCurl::~EasyCurl() {}
int EasyCurl::GetURLToFile(const wxString&, const wxString&, const wxString&) { return -1; }
int EasyCurl::GetURLToString(const wxString&, wxString&) { return -1; }
wxString EasyCurl::GetErrorText(int) const { return wxString(); }
