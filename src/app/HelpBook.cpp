#include "app/HelpBook.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/html/helpfrm.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "ui/Resources.h"
#include "ui/WindowPlacement.h"

namespace {
const wxSize kHelpSize(860, 640);
}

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

wxWindow* HelpBook::CreateHelpWindow()
{
    wxWindow* window = wxHtmlHelpController::CreateHelpWindow();
    wxFrame* frame = GetFrame();
    if (!frame)
        return window;
    frame->SetIcon(ProgramIcon());

    // Over the main window, and within the screen that shows it.
    wxWindow* over = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (over == frame)
        over = nullptr;
    int displayIndex = over ? wxDisplay::GetFromWindow(over) : wxNOT_FOUND;
    if (displayIndex == wxNOT_FOUND)
        displayIndex = 0;
    const wxRect screen = wxDisplay(static_cast<unsigned>(displayIndex)).GetClientArea();
    const wxSize size(std::min(kHelpSize.x, screen.width * 9 / 10), std::min(kHelpSize.y, screen.height * 9 / 10));
    frame->SetSize(wxRect(CentredWithin(size, over ? over->GetScreenRect() : screen, screen), size));
    return window;
}
