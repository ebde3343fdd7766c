// The validator of every password field: ASCII characters only and no space,
// refused as they are typed and reported when the dialog's OK validates.
#pragma once

#include <wx/valtext.h>

class PasswordValidator : public wxTextValidator {
public:
    explicit PasswordValidator(wxString* value);
    PasswordValidator(const PasswordValidator& other) = default;

    wxObject* Clone() const override { return new PasswordValidator(*this); }

    // The toolkit's own message quotes the whole field, which would show a
    // masked password in clear; this one quotes only the refused characters.
    wxString IsValid(const wxString& text) const override;
};
