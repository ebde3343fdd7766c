#include "ui/RestoreDialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/srchctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "archive/BackupSource.h"
#include "restore/RestorePlanParts.h"
#include "ui/Resources.h"

namespace {

wxString U(const std::string& text)
{
    return wxString::FromUTF8(text.c_str());
}

bool Matches(const RestoreDialog::Record& record, const wxString& wanted)
{
    if (wanted.empty())
        return true;
    const wxString lower = wanted.Lower();
    for (const std::string* field : {&record.entity, &record.id, &record.label})
        if (U(*field).Lower().Contains(lower))
            return true;
    return false;
}

} // namespace

bool RestoreDialog::ReadBackup(const wxString& manifest, std::vector<std::string>& entities,
                               std::vector<Record>& records, std::string& error)
{
    archive::OpenResult opened = archive::OpenBackup(manifest, wxString(), false);
    if (!opened.source) {
        error = opened.error;
        for (const std::string& problem : opened.problems)
            error += "\n" + problem;
        return false;
    }
    for (const std::string& entity : opened.source->Entities()) {
        // Company settings are no records a person picks to put back.
        if (entity == "CompanyInfo" || entity == "Preferences")
            continue;
        entities.push_back(entity);
        const bool read = opened.source->ForEach(
            entity,
            [&](const std::string& id, const archive::Value& record) {
                records.push_back({entity, id, restore::planning::LabelOf(record)});
                return true;
            },
            error);
        if (!read)
            return false;
    }
    return true;
}

RestoreDialog::RestoreDialog(wxWindow* parent, const wxString& heading, const wxString& thisCompany, bool sameOffered,
                             std::vector<std::string> types, std::vector<Record> backupRecords,
                             const wxArrayString& others)
    : wxDialog(parent, wxID_ANY, "Restore", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
               "restoreDialog"),
      entities(std::move(types)), records(std::move(backupRecords))
{
    SetIcon(ProgramIcon());
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY, heading), 0, wxALL, 10);

    auto* what = new wxBoxSizer(wxHORIZONTAL);
    auto* typesBox = new wxStaticBoxSizer(wxVERTICAL, this, "Entity types");
    wxArrayString names;
    for (const std::string& entity : entities)
        names.Add(U(entity));
    entityList = new wxCheckListBox(typesBox->GetStaticBox(), wxID_ANY, wxDefaultPosition, FromDIP(wxSize(190, 260)),
                                    names, 0, wxDefaultValidator, "entities");
    for (unsigned i = 0; i < entityList->GetCount(); ++i)
        entityList->Check(i);
    typesBox->Add(entityList, 1, wxEXPAND | wxALL, 5);
    auto* typeButtons = new wxBoxSizer(wxHORIZONTAL);
    auto* all = new wxButton(typesBox->GetStaticBox(), wxID_ANY, "&All", wxDefaultPosition, wxDefaultSize,
                             wxBU_EXACTFIT, wxDefaultValidator, "allEntities");
    auto* none = new wxButton(typesBox->GetStaticBox(), wxID_ANY, "&None", wxDefaultPosition, wxDefaultSize,
                              wxBU_EXACTFIT, wxDefaultValidator, "noEntities");
    typeButtons->Add(all, 0, wxRIGHT, 5);
    typeButtons->Add(none, 0);
    typesBox->Add(typeButtons, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
    what->Add(typesBox, 0, wxEXPAND | wxRIGHT, 10);

    auto* recordsBox = new wxStaticBoxSizer(wxVERTICAL, this, "Records");
    wxWindow* recordsParent = recordsBox->GetStaticBox();
    recordsBox->Add(new wxStaticText(recordsParent, wxID_ANY,
                                     "Tick records to restore only those of their type; a ticked type\n"
                                     "without ticked records is restored whole."),
                    0, wxALL, 5);
    search = new wxSearchCtrl(recordsParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "search");
    search->SetDescriptiveText("Search by name, document number or Id");
    search->ShowCancelButton(true);
    recordsBox->Add(search, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    recordList = new wxListCtrl(recordsParent, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(420, 200)),
                                wxLC_REPORT | wxBORDER_SUNKEN, wxDefaultValidator, "records");
    recordList->EnableCheckBoxes();
    recordList->InsertColumn(0, "Entity", wxLIST_FORMAT_LEFT, FromDIP(130));
    recordList->InsertColumn(1, "Id", wxLIST_FORMAT_LEFT, FromDIP(60));
    recordList->InsertColumn(2, "Name or number", wxLIST_FORMAT_LEFT, FromDIP(210));
    recordsBox->Add(recordList, 1, wxEXPAND | wxALL, 5);
    tickedLabel = new wxStaticText(recordsParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxST_NO_AUTORESIZE, "ticked");
    recordsBox->Add(tickedLabel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    what->Add(recordsBox, 1, wxEXPAND);
    column->Add(what, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* intoBox = new wxStaticBoxSizer(wxVERTICAL, this, "Into");
    wxWindow* intoParent = intoBox->GetStaticBox();
    sameTarget = new wxRadioButton(intoParent, wxID_ANY, "The &backed-up company as it is now: " + thisCompany,
                                   wxDefaultPosition, wxDefaultSize, wxRB_GROUP, wxDefaultValidator, "sameTarget");
    otherTarget = new wxRadioButton(intoParent, wxID_ANY, "An&other, empty company:", wxDefaultPosition, wxDefaultSize,
                                    0, wxDefaultValidator, "otherTarget");
    otherChoice = new wxChoice(intoParent, wxID_ANY, wxDefaultPosition, wxDefaultSize, others, 0, wxDefaultValidator,
                               "otherCompany");
    if (!others.empty())
        otherChoice->SetSelection(0);
    otherTarget->Enable(!others.empty());
    sameTarget->Enable(sameOffered);
    if (!sameOffered && !others.empty())
        otherTarget->SetValue(true);
    intoBox->Add(sameTarget, 0, wxALL, 5);
    auto* otherRow = new wxBoxSizer(wxHORIZONTAL);
    otherRow->Add(otherTarget, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    otherRow->Add(otherChoice, 1, wxALIGN_CENTER_VERTICAL);
    intoBox->Add(otherRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    column->Add(intoBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    auto* optionsBox = new wxStaticBoxSizer(wxVERTICAL, this, "Options");
    wxWindow* optionsParent = optionsBox->GetStaticBox();
    removeAdded = new wxCheckBox(optionsParent, wxID_ANY,
                                 "&Remove what was added since the backup (transactions deleted, list records made "
                                 "inactive)",
                                 wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "removeAdded");
    allowClosed = new wxCheckBox(optionsParent, wxID_ANY, "Allow changes dated in the &closed period",
                                 wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "allowClosed");
    optionsBox->Add(removeAdded, 0, wxALL, 5);
    optionsBox->Add(allowClosed, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
    column->Add(optionsBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    auto* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(this, wxID_OK, "Make the &Plan...");
    ok->SetToolTip("Compare the backup with the company and show what would be done. Nothing is written yet.");
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    column->Add(buttons, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(column);
    ok->SetDefault();

    all->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        for (unsigned i = 0; i < entityList->GetCount(); ++i)
            entityList->Check(i);
    });
    none->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        for (unsigned i = 0; i < entityList->GetCount(); ++i)
            entityList->Check(i, false);
    });
    search->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { FillRecords(); });
    search->Bind(wxEVT_SEARCHCTRL_CANCEL_BTN, [this](wxCommandEvent&) { search->Clear(); });
    recordList->Bind(wxEVT_LIST_ITEM_CHECKED, [this](wxListEvent& event) { OnChecked(event, true); });
    recordList->Bind(wxEVT_LIST_ITEM_UNCHECKED, [this](wxListEvent& event) { OnChecked(event, false); });
    sameTarget->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateControls(); });
    otherTarget->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateControls(); });
    FillRecords();
    UpdateControls();
    CentreOnParent();
}

void RestoreDialog::FillRecords()
{
    filling = true;
    recordList->DeleteAllItems();
    shown.clear();
    const wxString wanted = search->GetValue();
    int matching = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (!Matches(records[i], wanted))
            continue;
        if (++matching > kShownRecords)
            continue;
        const Record& record = records[i];
        const long row = recordList->InsertItem(recordList->GetItemCount(), U(record.entity));
        recordList->SetItem(row, 1, U(record.id));
        recordList->SetItem(row, 2, U(record.label));
        if (ticked.count({record.entity, record.id}))
            recordList->CheckItem(row, true);
        shown.push_back(i);
    }
    filling = false;
    wxString text = wxString::Format("%d ticked", static_cast<int>(ticked.size()));
    if (matching > kShownRecords)
        text += wxString::Format("; %d of %d records shown: search to find the others", kShownRecords, matching);
    tickedLabel->SetLabel(text);
}

void RestoreDialog::CheckEntity(const std::string& entity)
{
    const auto found = std::find(entities.begin(), entities.end(), entity);
    if (found != entities.end())
        entityList->Check(static_cast<unsigned>(found - entities.begin()));
}

void RestoreDialog::OnChecked(wxListEvent& event, bool checked)
{
    const long row = event.GetIndex();
    if (filling || row < 0 || static_cast<size_t>(row) >= shown.size())
        return;
    const Record& record = records[shown[static_cast<size_t>(row)]];
    if (checked) {
        ticked.insert({record.entity, record.id});
        CheckEntity(record.entity);
    } else {
        ticked.erase({record.entity, record.id});
    }
    wxString text = tickedLabel->GetLabel();
    tickedLabel->SetLabel(wxString::Format("%d ticked", static_cast<int>(ticked.size())) +
                          text.Mid(text.Find(';') == wxNOT_FOUND ? text.length() : text.Find(';')));
}

void RestoreDialog::UpdateControls()
{
    const bool other = otherTarget->GetValue();
    otherChoice->Enable(other);
    // Another company gets every chosen record created: nothing there was
    // added since this backup.
    removeAdded->Enable(!other);
    if (other)
        removeAdded->SetValue(false);
}

bool RestoreDialog::TransferDataFromWindow()
{
    bool any = false;
    for (unsigned i = 0; i < entityList->GetCount(); ++i)
        any = any || entityList->IsChecked(i);
    if (!any) {
        wxMessageBox("Tick at least one entity type to restore.", "Restore", wxOK | wxICON_INFORMATION, this);
        return false;
    }
    if (!sameTarget->GetValue() && !otherTarget->GetValue()) {
        wxMessageBox("Choose the company to restore into.", "Restore", wxOK | wxICON_INFORMATION, this);
        return false;
    }
    if (otherTarget->GetValue() && otherChoice->GetSelection() == wxNOT_FOUND) {
        wxMessageBox("Choose the company to restore into.", "Restore", wxOK | wxICON_INFORMATION, this);
        return false;
    }
    return true;
}

restore::PlanOptions RestoreDialog::Options() const
{
    restore::PlanOptions options;
    bool all = true;
    for (unsigned i = 0; i < entityList->GetCount(); ++i) {
        if (entityList->IsChecked(i))
            options.entities.push_back(entities[i]);
        else
            all = false;
    }
    for (const Key& key : ticked)
        if (std::find(options.entities.begin(), options.entities.end(), key.first) != options.entities.end())
            options.ids[key.first].insert(key.second);
    if (all && options.ids.empty())
        options.entities.clear(); // everything
    options.otherCompany = otherTarget->GetValue();
    options.removeAdded = !options.otherCompany && removeAdded->GetValue();
    options.allowClosedPeriod = allowClosed->GetValue();
    return options;
}

wxString RestoreDialog::OtherCompany() const
{
    return otherTarget->GetValue() ? otherChoice->GetStringSelection() : wxString();
}
