#include "ui/PasswordValidator.h"

#include <wx/intl.h>

PasswordValidator::PasswordValidator(wxString* value)
    : wxTextValidator(wxFILTER_ASCII | wxFILTER_EXCLUDE_CHAR_LIST, value)
{
    SetCharExcludes(" ");
}

wxString PasswordValidator::IsValid(const wxString& text) const
{
    wxString refused;
    for (auto it = text.begin(); it != text.end(); ++it) {
        if (!IsValidChar(*it) && refused.find(*it) == wxString::npos)
            refused += *it;
    }
    if (refused.empty())
        return wxString();
    // The toolkit's wording, so that its translations apply.
    return wxString::Format(wxGetTranslation("'%s' contains invalid character(s)"), refused);
}
