#include "Common/CSVStore.h"

// Placeholder bodies of the CSV flattening.
CSVStore::CSVStore() {}
void CSVStore::Clear() {}
bool CSVStore::LoadJSON(const wxString&) { return false; }
bool CSVStore::LoadJSON(simdjson::dom::element) { return false; }
bool CSVStore::LoadJSONRecursive(simdjson::dom::element, wxString, Row&) { return false; }
void CSVStore::AddColumn(const wxString&) {}
bool CSVStore::HasColumn(const wxString&) const { return false; }
bool CSVStore::GetValue(const wxString&, wxString& text) const { text.clear(); return false; }
bool CSVStore::SaveCSV(const wxString&) { return false; }
bool CSVStore::WriteCSV(wxFFile&) { return false; }
