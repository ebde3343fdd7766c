// The application log's display: a single error gets a box that can copy its
// text to the clipboard; warnings and information get a plain box. Credentials
// are masked and control characters escaped in every entry, and boxes are
// kept within the screen's width.
#pragma once

#include <wx/log.h>

class MyLogGui : public wxLogGui {
public:
    void Flush() override;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info) override;
    void DoShowSingleLogMessage(const wxString& message, const wxString& title, int style) override;
};
