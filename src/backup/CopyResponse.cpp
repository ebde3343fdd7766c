#include "backup/WorkerThread.h"

// Placeholder bodies of the copy operations.
wxString SafeFileNamePart(const wxString& name) { return name; }
bool WorkerThread::CopyResponseToXML(wxFileName, wxFileName, int& count) { count = 0; return false; }
bool WorkerThread::CopyResponseToJSON(wxFileName, wxFileName, int&) { return false; }
bool WorkerThread::CopyResponseToCSV(wxFileName, wxFileName, int& count) { count = 0; return false; }
