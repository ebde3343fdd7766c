#include "QBCommon/CompanyName.h"

wxString CompanyNameAsStored(wxString name, const wxString& companyId)
{
    for (auto it = name.begin(); it != name.end(); ++it)
        if ((*it).GetValue() < 0x20 || (*it).GetValue() == 0x7F)
            *it = ' ';
    name.Trim(true).Trim(false);
    if (name.empty())
        name = "Unnamed company " + companyId;
    return name;
}

bool SameCompanyName(const wxString& a, const wxString& b, const wxString& companyId)
{
    return CompanyNameAsStored(a, companyId) == CompanyNameAsStored(b, companyId);
}
