// The parts of verify that look beyond one run in a folder.
#pragma once

#include <wx/string.h>

// Prints the state of the chain of each company in `folder` (one company
// when `companyID` is not empty); only broken chains when `quiet`. False
// when any chain is broken.
bool ReportChains(const wxString& folder, const wxString& companyID, bool quiet);
