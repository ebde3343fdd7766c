#include "app/HelpBook.h"

#include <wx/intl.h>
#include <wx/log.h>

HelpBook::HelpBook() : wxHtmlHelpController(wxHF_DEFAULT_STYLE) {}

bool HelpBook::Initialize(const wxString& base)
{
    bookBase = base;
    return wxHtmlHelpController::Initialize(base);
}

bool HelpBook::HasBook()
{
    return GetHelpData()->GetBookRecArray().GetCount() > 0;
}

bool HelpBook::EnsureBook()
{
    if (HasBook())
        return true;
    // The book may have turned up since start-up.
    if (wxHtmlHelpController::Initialize(bookBase) && HasBook())
        return true;
    // The viewer itself says nothing about a missing archive: give its own message.
    wxLogError(_("Cannot open HTML help book: %s"), bookBase + ".htb");
    return false;
}

bool HelpBook::DisplayContents()
{
    return EnsureBook() && wxHtmlHelpController::DisplayContents();
}

bool HelpBook::DisplaySection(int sectionNo)
{
    return EnsureBook() && wxHtmlHelpController::DisplaySection(sectionNo);
}
