#include "ui/RestorePlanDialog.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "compare/ComparisonText.h"
#include "ui/ReportList.h"
#include "ui/Resources.h"

namespace {

using restore::Action;

wxString U(const std::string& text)
{
    return wxString::FromUTF8(text.c_str());
}

// What each action does, in words: into another company every record is
// new there.
wxString ActionWords(Action action, bool otherCompany)
{
    switch (action) {
    case Action::Create:
        return otherCompany ? "create" : "create again";
    case Action::Update:
        return "update";
    case Action::Reactivate:
        return "make active again";
    case Action::Remove:
        return "remove";
    case Action::None:
        return "leave as it is";
    case Action::Impossible:
        return "cannot be restored";
    }
    return wxString();
}

bool Shown(const restore::PlanItem& item)
{
    return item.action != Action::None || !item.matchedId.empty();
}

void AddItem(wxListCtrl* list, const restore::PlanItem& item, bool otherCompany)
{
    const long row = list->InsertItem(list->GetItemCount(), ActionWords(item.action, otherCompany));
    list->SetItem(row, 1, U(item.entity));
    list->SetItem(row, 2, U(item.id));
    list->SetItem(row, 3, U(item.label));
    wxString why = U(item.reason);
    if (!item.matchedId.empty() && why.empty())
        why = "the company's own record " + U(item.matchedId) + " is used";
    list->SetItem(row, 4, why);
    if (item.action == Action::Impossible)
        list->SetItemTextColour(row, wxColour(0xb0, 0x1c, 0x1c));
}

} // namespace

int RestorePlanDialog::Writes(const restore::RestorePlan& plan)
{
    return plan.Count(Action::Create) + plan.Count(Action::Update) + plan.Count(Action::Reactivate) +
           plan.Count(Action::Remove);
}

wxString RestorePlanDialog::Question(const restore::RestorePlan& plan, const wxString& companyName)
{
    const int writes = Writes(plan);
    return wxString::Format("Restore %d %s into %s?", writes, writes == 1 ? "record" : "records", companyName);
}

RestorePlanDialog::RestorePlanDialog(wxWindow* parent, const restore::RestorePlan& shownPlan,
                                     const wxString& companyName, const wxString& backupName)
    : wxDialog(parent, wxID_ANY, "Restore Plan", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "restorePlan"),
      plan(shownPlan)
{
    SetIcon(ProgramIcon());
    auto* column = new wxBoxSizer(wxVERTICAL);
    const auto line = [&](const wxString& text) {
        auto* label = new wxStaticText(this, wxID_ANY, text);
        column->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, 10);
        return label;
    };
    line(wxControl::EscapeMnemonics("From the backup of " + backupName + " (ID " + U(plan.backupCompany) + ") taken " +
                                    U(plan.backupTime) + "\ninto " +
                                    (plan.otherCompany ? "another company: " : "the same company as it is now: ") +
                                    companyName + " (ID " + U(plan.target) + ")"));
    line("Closing date: " + (plan.closingDate.empty() ? wxString("none") : U(plan.closingDate)) +
         (plan.allowClosedPeriod ? " (changes on or before it are allowed)" : ""));

    counts = NewReportList(this, {{"Action", 200}, {"Records", 80}}, "counts");
    for (Action action :
         {Action::Create, Action::Update, Action::Reactivate, Action::Remove, Action::None, Action::Impossible}) {
        const long row = counts->InsertItem(counts->GetItemCount(), ActionWords(action, plan.otherCompany));
        counts->SetItem(row, 1, wxString::Format("%d", plan.Count(action)));
    }
    FitListHeight(counts, 6);
    column->Add(counts, 0, wxEXPAND | wxALL, 10);

    const std::vector<std::pair<wxString, int>> columns = {
        {"Action", 120}, {"Entity", 100}, {"Id", 50}, {"Name or number", 120}, {"What or why", 420}};
    line("What will be done:");
    items = NewReportList(this, columns, "items");
    column->Add(items, 3, wxEXPAND | wxALL, 10);
    for (size_t i = 0; i < plan.items.size(); ++i) {
        const restore::PlanItem& item = plan.items[i];
        if (!Shown(item))
            continue;
        if (item.closedPeriod) {
            closedRows.push_back(i);
            continue;
        }
        AddItem(items, item, plan.otherCompany);
        itemRows.push_back(i);
    }
    if (!closedRows.empty()) {
        wxStaticText* warning =
            line(wxString::Format("%d %s dated on or before the closing date:", static_cast<int>(closedRows.size()),
                                  closedRows.size() == 1 ? "record is" : "records are"));
        warning->SetForegroundColour(wxColour(0xb0, 0x1c, 0x1c));
        warning->SetFont(warning->GetFont().Bold());
    }
    closed = NewReportList(this, columns, "closed");
    for (size_t i : closedRows)
        AddItem(closed, plan.items[i], plan.otherCompany);
    column->Add(closed, closedRows.empty() ? 0 : 1, wxEXPAND | wxALL, 10);
    closed->Show(!closedRows.empty());

    detail = new wxStaticText(this, wxID_ANY, "Select a record to read all of what will be done to it.",
                              wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE, "detail");
    column->Add(detail, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    members = NewReportList(this, {{"Member", 240}, {"Now", 220}, {"After the restore", 220}}, "members");
    column->Add(members, 2, wxEXPAND | wxLEFT | wxRIGHT, 10);

    if (!plan.notes.empty()) {
        wxString notes = "Never restored:";
        for (const std::string& note : plan.notes)
            notes += "\n  " + U(note);
        line(notes);
    }

    const int writes = Writes(plan);
    question = new wxStaticText(this, wxID_ANY,
                                writes > 0 ? wxControl::EscapeMnemonics(Question(plan, companyName))
                                           : wxString("Nothing to restore: the chosen records are as in the backup, "
                                                      "or cannot be restored."),
                                wxDefaultPosition, wxDefaultSize, 0, "question");
    question->SetFont(question->GetFont().Bold());
    column->Add(question, 0, wxALL, 10);

    auto* buttons = new wxStdDialogButtonSizer;
    auto* restoreButton = new wxButton(this, wxID_OK, "&Restore");
    restoreButton->Enable(writes > 0);
    auto* cancel = new wxButton(this, wxID_CANCEL, writes > 0 ? "Cancel" : "Close");
    buttons->AddButton(restoreButton);
    buttons->AddButton(cancel);
    buttons->Realize();
    column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(column);
    // Nothing is written by a stray Enter: Cancel is the default.
    cancel->SetDefault();
    cancel->SetFocus();

    items->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) { ShowMembers(itemRows, event.GetIndex()); });
    closed->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) { ShowMembers(closedRows, event.GetIndex()); });
    SetSize(FromDIP(wxSize(860, 720)));
    CentreOnParent();
}

void RestorePlanDialog::ShowMembers(const std::vector<size_t>& rows, long row)
{
    members->DeleteAllItems();
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return;
    const restore::PlanItem& item = plan.items[rows[static_cast<size_t>(row)]];
    wxString text = ActionWords(item.action, plan.otherCompany) + ": " + U(item.entity) + " " + U(item.id);
    if (!item.label.empty())
        text += " (" + U(item.label) + ")";
    if (!item.reason.empty())
        text += ": " + U(item.reason);
    detail->SetLabel(wxControl::EscapeMnemonics(text));
    detail->Wrap(GetClientSize().x - FromDIP(20));
    Layout();
    for (const compare::MemberChange& change : item.members) {
        // The comparison's older side is the backup, its newer the company now.
        const long at = members->InsertItem(members->GetItemCount(), U(change.path));
        members->SetItem(at, 1, U(compare::ValueText(change.newer)));
        members->SetItem(at, 2, U(compare::ValueText(change.older)));
    }
}
