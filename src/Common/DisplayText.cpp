#include "Common/DisplayText.h"

namespace {

bool IsShownAsEscape(wxUniChar c)
{
    const wxUniChar::value_type v = c.GetValue();
    if (v == '\n' || v == '\t')
        return false;
    return v < 0x20 || (v >= 0x7f && v <= 0x9f);
}

} // namespace

wxString DisplayText(const wxString& text)
{
    bool clean = true;
    for (wxUniChar c : text) {
        if (IsShownAsEscape(c)) {
            clean = false;
            break;
        }
    }
    if (clean)
        return text;
    wxString shown;
    shown.reserve(text.length() + 8);
    for (wxUniChar c : text) {
        if (IsShownAsEscape(c))
            shown += wxString::Format("\\x%02x", static_cast<unsigned>(c.GetValue()));
        else
            shown += c;
    }
    return shown;
}
