// The application log's display: a single error gets a box that can copy its
// text to the clipboard; warnings and information get a plain box.
#pragma once

#include <wx/log.h>

class MyLogGui : public wxLogGui {
protected:
    void DoShowSingleLogMessage(const wxString& message, const wxString& title, int style) override;
};
