// The lists of the result windows (what changed, a restore's plan and its
// report): a report-style list with its columns, one row selected at a time.
#pragma once

#include <utility>
#include <vector>

#include <wx/string.h>

class wxListCtrl;
class wxWindow;

// Column titles with their widths in DIPs.
wxListCtrl* NewReportList(wxWindow* parent, const std::vector<std::pair<wxString, int>>& columns, const wxString& name);

// Makes `list` tall enough to show all its rows (at least `rows`), no more.
void FitListHeight(wxListCtrl* list, int rows);
