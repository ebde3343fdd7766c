#include "ui/RestoreReportFrame.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "backup/CopyResponseOutput.h"
#include "ui/ReportList.h"
#include "ui/Resources.h"

namespace {

wxString U(const std::string& text)
{
    return wxString::FromUTF8(text.c_str());
}

} // namespace

RestoreReportFrame::RestoreReportFrame(wxWindow* parent, restore::RestoreReport done, const wxString& companyName,
                                       const wxString& journal)
    : wxFrame(parent, wxID_ANY, "Restore Report: " + companyName, wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT, "restoreReport"),
      report(std::move(done))
{
    SetIcon(ProgramIcon());
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    wxString text;
    if (report.stopped)
        text = "The restore stopped before the end (" + U(report.stopReason) +
               "). What was written is kept and listed here; Restore... on the same backup offers to resume it "
               "from its journal, which writes nothing twice.";
    else if (report.Complete())
        text = "Everything the plan said was done.";
    else
        text = "Some records were not restored: see the conflicts and failures below.";
    outcome = new wxStaticText(panel, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, "outcome");
    if (!report.Complete()) {
        outcome->SetForegroundColour(wxColour(0xb0, 0x1c, 0x1c));
        outcome->SetFont(outcome->GetFont().Bold());
    }
    // Wrapped in the font it is drawn in.
    outcome->Wrap(FromDIP(740));
    column->Add(outcome, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* journalRow = new wxBoxSizer(wxHORIZONTAL);
    journalRow->Add(new wxStaticText(panel, wxID_ANY, "Journal:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    journalRow->Add(new wxTextCtrl(panel, wxID_ANY, journal, wxDefaultPosition, wxDefaultSize, wxTE_READONLY,
                                   wxDefaultValidator, "journal"),
                    1, wxALIGN_CENTER_VERTICAL);
    column->Add(journalRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    summary = NewReportList(panel, {{"Result", 200}, {"Records", 80}}, "summary");
    for (const restore::ReportSection& section : restore::ReportSections(report)) {
        const long row = summary->InsertItem(summary->GetItemCount(), section.words);
        summary->SetItem(row, 1, wxString::Format("%d", static_cast<int>(section.lines->size())));
    }
    FitListHeight(summary, 7);
    column->Add(summary, 0, wxEXPAND | wxALL, 10);

    lines =
        NewReportList(panel, {{"Result", 130}, {"Entity", 110}, {"Id", 60}, {"New Id", 70}, {"Detail", 380}}, "lines");
    for (const restore::ReportSection& section : restore::ReportSections(report))
        for (const restore::RestoreReport::Line& line : *section.lines) {
            const long row = lines->InsertItem(lines->GetItemCount(), section.words);
            lines->SetItem(row, 1, U(line.entity));
            lines->SetItem(row, 2, U(line.id));
            lines->SetItem(row, 3, U(line.newId));
            lines->SetItem(row, 4, U(line.detail));
            if (section.lines == &report.conflicts || section.lines == &report.failures)
                lines->SetItemBackgroundColour(row, wxColour(0xfd, 0xe2, 0xe1));
        }
    column->Add(lines, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* csv = new wxButton(panel, wxID_ANY, "Save as &CSV...", wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "saveCsv");
    auto* close = new wxButton(panel, wxID_CLOSE, "&Close");
    buttons->Add(csv, 0, wxALL, 5);
    buttons->AddStretchSpacer();
    buttons->Add(close, 0, wxALL, 5);
    column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    panel->SetSizer(column);

    csv->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    CreateStatusBar();
    SetClientSize(FromDIP(wxSize(780, 560)));
    CentreOnParent();
}

bool RestoreReportFrame::SaveAs(const wxString& path)
{
    if (!WriteOutputFile(path, restore::ReportCsv(report))) {
        wxLogError("Error saving the restore report:\n%s", path);
        return false;
    }
    return true;
}

void RestoreReportFrame::OnSave()
{
    wxFileDialog dialog(this, "Save the Restore Report as CSV", wxEmptyString, "Restore report.csv",
                        "CSV files (*.csv)|*.csv", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    if (SaveAs(dialog.GetPath()))
        wxLogStatus(this, "Saved %s", dialog.GetPath());
    wxLog::FlushActive();
}
