#include "ui/ReportList.h"

#include <algorithm>

#include <wx/listctrl.h>

wxListCtrl* NewReportList(wxWindow* parent, const std::vector<std::pair<wxString, int>>& columns, const wxString& name)
{
    auto* list = new wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN, wxDefaultValidator, name);
    for (size_t i = 0; i < columns.size(); ++i)
        list->InsertColumn(static_cast<long>(i), columns[i].first, wxLIST_FORMAT_LEFT,
                           parent->FromDIP(columns[i].second));
    return list;
}

void FitListHeight(wxListCtrl* list, int rows)
{
    wxRect row;
    const int count = std::max(rows, list->GetItemCount());
    const int rowHeight =
        list->GetItemCount() > 0 && list->GetItemRect(0, row) ? row.height : list->GetCharHeight() + 8;
    // The header is about one row high; a little more keeps a scroll bar away.
    list->SetMinSize(wxSize(-1, rowHeight * (count + 1) + list->FromDIP(12)));
}
