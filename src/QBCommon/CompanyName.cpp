#include "QBCommon/CompanyName.h"

void CleanCompanyName(wxString& name)
{
    for (auto it = name.begin(); it != name.end(); ++it)
        if ((*it).GetValue() < 0x20 || (*it).GetValue() == 0x7F)
            *it = ' ';
    name.Trim(true).Trim(false);
}

wxString CompanyNameAsStored(wxString name, const wxString& companyId)
{
    CleanCompanyName(name);
    if (name.empty())
        name = "Unnamed company " + companyId;
    return name;
}

bool SameCompanyName(const wxString& a, const wxString& b, const wxString& companyId)
{
    return CompanyNameAsStored(a, companyId) == CompanyNameAsStored(b, companyId);
}
