#include "ui/ComparisonFrame.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/srchctrl.h>
#include <wx/stattext.h>

#include "backup/CopyResponseOutput.h"
#include "compare/ComparisonTable.h"
#include "compare/ComparisonText.h"
#include "ui/ReportList.h"
#include "ui/Resources.h"

namespace {

wxString U(const std::string& text)
{
    return wxString::FromUTF8(text.c_str());
}

// "2016-11-06T14:25:30+01:00" as "2016-11-06 14:25:30 (+01:00)".
wxString TimeText(const std::string& time)
{
    const wxString text = U(time);
    return text.length() == 25 ? text.Left(10) + " " + text.Mid(11, 8) + " (UTC" + text.Mid(19) + ")" : text;
}

wxString SourceText(const archive::SourceDescription& source)
{
    if (source.live)
        return "the company now (read " + TimeText(source.time) + ")";
    wxString text = "the backup taken " + TimeText(source.time);
    if (source.status != "complete")
        text += " (" + U(source.status) + ")";
    return text;
}

bool Matches(const compare::RecordChange& change, const wxString& wanted)
{
    if (wanted.empty())
        return true;
    const wxString lower = wanted.Lower();
    for (const std::string& field : {change.entity, change.id, change.label, change.txnDate}) {
        if (U(field).Lower().Contains(lower))
            return true;
    }
    return false;
}

} // namespace

ComparisonFrame::ComparisonFrame(wxWindow* parent, compare::Comparison compared)
    : wxFrame(parent, wxID_ANY, "What Changed: " + U(compared.newer.companyName), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT, "comparison"),
      comparison(std::move(compared))
{
    SetIcon(ProgramIcon());
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);

    const auto line = [&](const wxString& text) {
        auto* label = new wxStaticText(panel, wxID_ANY, text);
        column->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, 10);
        return label;
    };
    line("From " + SourceText(comparison.older) + "\nto " + SourceText(comparison.newer));
    line("Closing date: " + (comparison.closingDate.empty() ? wxString("none") : U(comparison.closingDate)));
    int closed = 0;
    for (const compare::RecordChange& change : comparison.changes)
        closed += change.closedPeriod ? 1 : 0;
    if (closed > 0) {
        wxStaticText* warning =
            line(wxString::Format("%d %s dated on or before the closing date: listed first and marked \"Closed\".",
                                  closed, closed == 1 ? "change is" : "changes are"));
        warning->SetForegroundColour(wxColour(0xb0, 0x1c, 0x1c));
        warning->SetFont(warning->GetFont().Bold());
    } else if (comparison.changes.empty()) {
        line("No differences.");
    }

    summary = NewReportList(
        panel, {{"Entity", 160}, {"Added", 70}, {"Changed", 70}, {"Deactivated", 90}, {"Deleted", 70}}, "summary");
    column->Add(summary, 1, wxEXPAND | wxALL, 10);

    search = new wxSearchCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "search");
    search->SetDescriptiveText("Search by name, number, Id or date");
    search->ShowCancelButton(true);
    column->Add(search, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    changes = NewReportList(
        panel, {{"Period", 70}, {"Entity", 130}, {"Id", 70}, {"Name or number", 200}, {"Date", 90}, {"Change", 90}},
        "changes");
    column->Add(changes, 3, wxEXPAND | wxALL, 10);
    members = NewReportList(panel, {{"Member", 240}, {"Old", 220}, {"New", 220}}, "members");
    column->Add(members, 3, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* csv = new wxButton(panel, wxID_ANY, "Save as &CSV...");
    auto* html = new wxButton(panel, wxID_ANY, "Save as &HTML...");
    auto* close = new wxButton(panel, wxID_CLOSE, "&Close");
    buttons->Add(csv, 0, wxALL, 5);
    buttons->Add(html, 0, wxALL, 5);
    buttons->AddStretchSpacer();
    buttons->Add(close, 0, wxALL, 5);
    column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    panel->SetSizer(column);

    csv->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(true); });
    html->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(false); });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    search->Bind(wxEVT_TEXT, &ComparisonFrame::OnSearch, this);
    search->Bind(wxEVT_SEARCHCTRL_CANCEL_BTN, [this](wxCommandEvent&) {
        search->Clear();
        FillChanges();
    });
    changes->Bind(wxEVT_LIST_ITEM_SELECTED, &ComparisonFrame::OnSelected, this);

    CreateStatusBar();
    FillSummary();
    FillChanges();
    SetClientSize(FromDIP(wxSize(760, 640)));
    CentreOnParent();
}

void ComparisonFrame::FillSummary()
{
    summary->DeleteAllItems();
    for (const compare::EntitySummary& entity : comparison.summary) {
        if (entity.added + entity.changed + entity.deactivated + entity.deleted == 0)
            continue;
        const long row = summary->InsertItem(summary->GetItemCount(), U(entity.entity));
        summary->SetItem(row, 1, wxString::Format("%d", entity.added));
        summary->SetItem(row, 2, wxString::Format("%d", entity.changed));
        summary->SetItem(row, 3, wxString::Format("%d", entity.deactivated));
        summary->SetItem(row, 4, wxString::Format("%d", entity.deleted));
    }
}

void ComparisonFrame::FillChanges()
{
    changes->DeleteAllItems();
    members->DeleteAllItems();
    shown.clear();
    const wxString wanted = search->GetValue();
    for (size_t i = 0; i < comparison.changes.size(); ++i) {
        const compare::RecordChange& change = comparison.changes[i];
        if (!Matches(change, wanted))
            continue;
        const long row = changes->InsertItem(changes->GetItemCount(), change.closedPeriod ? "Closed" : "");
        changes->SetItem(row, 1, U(change.entity));
        changes->SetItem(row, 2, U(change.id));
        changes->SetItem(row, 3, U(change.label));
        changes->SetItem(row, 4, U(change.txnDate));
        changes->SetItem(row, 5, compare::ChangeKindText(change.kind));
        if (change.closedPeriod)
            changes->SetItemBackgroundColour(row, wxColour(0xfd, 0xe2, 0xe1));
        shown.push_back(i);
    }
    if (!shown.empty())
        changes->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

void ComparisonFrame::ShowMembers(int row)
{
    members->DeleteAllItems();
    if (row < 0 || static_cast<size_t>(row) >= shown.size())
        return;
    const compare::RecordChange& change = comparison.changes[shown[static_cast<size_t>(row)]];
    if (change.members.empty()) {
        const long item = members->InsertItem(0, "(the whole record)");
        const bool gone = change.kind == compare::ChangeKind::Deleted;
        members->SetItem(item, 1, gone ? "present" : "(none)");
        members->SetItem(item, 2, gone ? "(none)" : "present");
        return;
    }
    for (const compare::MemberChange& member : change.members) {
        const long item = members->InsertItem(members->GetItemCount(), U(member.path));
        members->SetItem(item, 1, U(compare::ValueText(member.older)));
        members->SetItem(item, 2, U(compare::ValueText(member.newer)));
    }
}

void ComparisonFrame::OnSearch(wxCommandEvent&)
{
    FillChanges();
}

void ComparisonFrame::OnSelected(wxListEvent& event)
{
    ShowMembers(static_cast<int>(event.GetIndex()));
}

bool ComparisonFrame::SaveAs(const wxString& path, bool csv)
{
    const std::string text = csv ? compare::ComparisonCsv(comparison) : compare::ComparisonHtml(comparison);
    if (!WriteOutputFile(path, text)) {
        wxLogError("Error saving the comparison:\n%s", path);
        return false;
    }
    return true;
}

void ComparisonFrame::OnSave(bool csv)
{
    wxFileDialog dialog(this, csv ? "Save the Comparison as CSV" : "Save the Comparison as HTML", wxEmptyString,
                        "What changed" + wxString(csv ? ".csv" : ".html"),
                        csv ? "CSV files (*.csv)|*.csv" : "HTML pages (*.html)|*.html",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    if (SaveAs(dialog.GetPath(), csv))
        wxLogStatus(this, "Saved %s", dialog.GetPath());
    wxLog::FlushActive();
}
