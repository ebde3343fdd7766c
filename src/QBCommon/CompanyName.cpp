#include "QBCommon/CompanyName.h"

wxString CompanyNameAsStored(wxString name)
{
    for (auto it = name.begin(); it != name.end(); ++it)
        if ((*it).GetValue() < 0x20 || (*it).GetValue() == 0x7F)
            *it = ' ';
    name.Trim(true).Trim(false);
    return name;
}

bool SameCompanyName(const wxString& a, const wxString& b)
{
    return CompanyNameAsStored(a) == CompanyNameAsStored(b);
}
