// A company name as the credential file keeps it, for comparing a stored
// name with the one the service sends.
#pragma once

#include <wx/string.h>

// Control characters (line breaks, tabs) become blanks, since a record is one
// line; blanks at either end go.
wxString CompanyNameAsStored(wxString name);

// Whether two names are the same once both are in the stored form.
bool SameCompanyName(const wxString& a, const wxString& b);
