// The help controller of the HTML help book. A book that was missing at
// start-up is looked for again when help is asked for, so that the toolkit
// reports the failure then, not at start-up.
#pragma once

#include <wx/html/helpctrl.h>

class wxFrame;

class HelpBook : public wxHtmlHelpController {
public:
    HelpBook();

    // `base` is the book's path without extension.
    bool Initialize(const wxString& base) override;
    using wxHtmlHelpController::Initialize;

    bool DisplayContents() override;
    bool DisplaySection(int sectionNo) override;
    using wxHtmlHelpController::DisplaySection;

    bool HasBook();

protected:
    wxWindow* CreateHelpWindow() override;

private:
    bool EnsureBook();
    // The contents tree opened out and wide enough for its entries.
    static void ShowWholeContents(wxFrame* frame);
    wxString bookBase;
};
