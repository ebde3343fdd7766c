#include "app/HelpBook.h"

#include <wx/filename.h>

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
    // Either the book turned up since start-up, or the toolkit says why not.
    if (!wxHtmlHelpController::Initialize(bookBase))
        return AddBook(wxFileName(bookBase + ".htb"));
    return HasBook();
}

bool HelpBook::DisplayContents()
{
    return EnsureBook() && wxHtmlHelpController::DisplayContents();
}

bool HelpBook::DisplaySection(int sectionNo)
{
    return EnsureBook() && wxHtmlHelpController::DisplaySection(sectionNo);
}
