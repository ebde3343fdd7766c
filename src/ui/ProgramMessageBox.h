// The program's message boxes: the toolkit's message dialog in every way
// that code and tests see (caption, text, style, labels, modal hooks), shown
// with the toolkit's own layout. GTK 3's native box leaves out the icon
// while keeping room for it, and re-wraps lines that were laid out already.
#pragma once

#include <wx/msgdlg.h>

class ProgramMessageBox : public wxMessageDialog {
public:
    ProgramMessageBox(wxWindow* parent, const wxString& message, const wxString& caption, long style);

    int ShowModal() override;

protected:
    void DoSetCustomLabel(wxString& var, const ButtonLabel& label) override;

private:
    // The custom labels in the toolkit's own form (GTK's box keeps its own).
    wxString yesText, noText, okText, cancelText, helpText;
};
