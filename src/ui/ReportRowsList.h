// A report's rows as a list a person reads: each line indented by the
// sections it lies in, the report's own columns, amounts as the service
// wrote them (right-aligned), a section's total in bold and its heading in
// the heading colour. The list is virtual: a general ledger of many
// thousands of lines shows at once.
#pragma once

#include <wx/listctrl.h>

#include "reports/ReportTable.h"

class ReportRowsList : public wxListCtrl {
public:
    explicit ReportRowsList(wxWindow* parent);

    // Shows `shown` (empty: no rows, no columns), its amount columns
    // (ReportTable::AmountColumns) right-aligned.
    void ShowTable(ReportTable shown, std::vector<bool> amountColumns);
    const ReportTable& Table() const { return table; }
    // The line's look, for tests.
    bool IsTotalLine(long row) const;
    bool IsRightAligned(int column) const;

    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;

private:
    ReportTable table;
    std::vector<bool> rightAligned;
    mutable wxItemAttr totalLook, headingLook;
};
