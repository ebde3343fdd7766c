// What to restore from a backup: which entity types, which records of them
// (found by name, document number or Id among the backup's records), into
// which company (the backed-up one, or another stored company), and whether
// records added since the backup are removed and changes in the closed
// period made. Its answer is the planner's options; nothing is read from the
// company or written here.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>

#include "restore/RestorePlanner.h"

class wxCheckBox;
class wxCheckListBox;
class wxChoice;
class wxListCtrl;
class wxListEvent;
class wxRadioButton;
class wxSearchCtrl;
class wxStaticText;

class RestoreDialog : public wxDialog {
public:
    // A record of the backup as the list shows it.
    struct Record {
        std::string entity, id, label;
    };
    // The backup's entity types and records; false with `error` when the
    // backup cannot be read.
    static bool ReadBackup(const wxString& manifest, std::vector<std::string>& entities, std::vector<Record>& records,
                           std::string& error);

    // `heading` says which backup; `thisCompany` names the backed-up
    // company, which is offered when `sameOffered`; `others` are the other
    // stored companies by name.
    RestoreDialog(wxWindow* parent, const wxString& heading, const wxString& thisCompany, bool sameOffered,
                  std::vector<std::string> entities, std::vector<Record> records, const wxArrayString& others);

    // After OK: the planner's options (without the target), and the other
    // company chosen (empty: the backed-up company).
    restore::PlanOptions Options() const;
    wxString OtherCompany() const;

    // For tests.
    wxCheckListBox* EntityList() const { return entityList; }
    wxSearchCtrl* Search() const { return search; }
    wxListCtrl* RecordList() const { return recordList; }
    wxRadioButton* OtherTarget() const { return otherTarget; }
    wxChoice* OtherChoice() const { return otherChoice; }
    wxCheckBox* RemoveAdded() const { return removeAdded; }
    wxCheckBox* AllowClosed() const { return allowClosed; }
    // The most records the list shows at once.
    static const int kShownRecords = 500;

private:
    using Key = std::pair<std::string, std::string>;
    void FillRecords();
    void OnChecked(wxListEvent& event, bool checked);
    void UpdateControls();
    void CheckEntity(const std::string& entity);
    bool TransferDataFromWindow() override;

    std::vector<std::string> entities;
    std::vector<Record> records;
    // Indexes into `records` of the rows shown.
    std::vector<size_t> shown;
    std::set<Key> ticked;
    bool filling = false;

    wxCheckListBox* entityList = nullptr;
    wxSearchCtrl* search = nullptr;
    wxListCtrl* recordList = nullptr;
    wxStaticText* tickedLabel = nullptr;
    wxRadioButton* sameTarget = nullptr;
    wxRadioButton* otherTarget = nullptr;
    wxChoice* otherChoice = nullptr;
    wxCheckBox* removeAdded = nullptr;
    wxCheckBox* allowClosed = nullptr;
};
