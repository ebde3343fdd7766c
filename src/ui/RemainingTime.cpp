#include "ui/RemainingTime.h"

#include <algorithm>

#include <wx/arrstr.h>

namespace {

wxString Formatted(unsigned long t)
{
    return wxString::Format("%lu:%02lu:%02lu", t / 3600, (t % 3600) / 60, t % 60);
}

bool Seconds(const wxString& label, unsigned long& seconds)
{
    unsigned long h = 0, m = 0, s = 0;
    const wxArrayString parts = wxSplit(label, ':', '\0');
    if (parts.size() != 3 || !parts[0].ToULong(&h) || !parts[1].ToULong(&m) || !parts[2].ToULong(&s))
        return false;
    seconds = h * 3600 + m * 60 + s;
    return true;
}

} // namespace

wxString RemainingTimeShown(const wxString& toolkitRemaining, const wxString& elapsed, int value, int range)
{
    unsigned long remaining = 0, spent = 0;
    if (value <= 0 || value >= range || !Seconds(toolkitRemaining, remaining) || remaining != 0 ||
        !Seconds(elapsed, spent))
        return toolkitRemaining;
    const unsigned long left = static_cast<unsigned long>(range - value);
    return Formatted(std::max<unsigned long>(1, spent * left / static_cast<unsigned long>(value)));
}
