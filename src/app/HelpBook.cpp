#include "app/HelpBook.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/html/helpfrm.h>
#include <wx/html/htmlwin.h>
#include <wx/splitter.h>
#include <wx/treectrl.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "app/HelpPageColours.h"
#include "ui/FindInside.h"
#include "ui/Resources.h"
#include "ui/WindowPlacement.h"

namespace {
const wxSize kHelpSize(860, 640);
}

HelpBook::HelpBook() : wxHtmlHelpController(wxHF_DEFAULT_STYLE)
{
    // The toolkit's list of page processors is global: one is enough.
    static const bool themed = [] {
        wxHtmlWindow::AddGlobalProcessor(new HelpPageColours);
        return true;
    }();
    (void)themed;
}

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

namespace {
// The widest entry of the tree, as drawn at its depth.
int WidestEntry(wxTreeCtrl* tree, const wxTreeItemId& item, int depth)
{
    int widest = 0;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
         child = tree->GetNextChild(item, cookie)) {
        const int indent = static_cast<int>(tree->GetIndent()) * (depth + 1);
        widest = std::max(
            {widest, indent + tree->GetTextExtent(tree->GetItemText(child)).x, WidestEntry(tree, child, depth + 1)});
    }
    return widest;
}
} // namespace

void HelpBook::ShowWholeContents(wxFrame* frame)
{
    // Every topic in sight from the start, none of their names cut short.
    auto* tree = FindInside<wxTreeCtrl>(frame);
    auto* splitter = FindInside<wxSplitterWindow>(frame);
    if (!tree)
        return;
    tree->ExpandAll();
    if (!tree->GetRootItem().IsOk() || !splitter)
        return;
    // The tree's icons, margins and scroll bar take room of their own.
    const int wanted = WidestEntry(tree, tree->GetRootItem(), 0) + tree->FromDIP(70);
    const int most = frame->GetClientSize().x / 2;
    if (splitter->GetSashPosition() < wanted)
        splitter->SetSashPosition(std::min(wanted, most));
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
    ShowWholeContents(frame);
    return window;
}
