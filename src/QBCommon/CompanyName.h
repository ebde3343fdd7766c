// A company name as the credential file keeps it, for comparing a stored
// name with the one the service sends.
#pragma once

#include <wx/string.h>

// Control characters (line breaks, tabs) become blanks, since a record is one
// line; blanks at either end go.
void CleanCompanyName(wxString& name);

// The name cleaned; one that is then empty is stored under a visible
// placeholder made from the company ID, so that the company can be listed,
// chosen and named in file names.
wxString CompanyNameAsStored(wxString name, const wxString& companyId);

// Whether two names of company `companyId` are the same once both are in the
// stored form.
bool SameCompanyName(const wxString& a, const wxString& b, const wxString& companyId);
