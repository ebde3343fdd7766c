#include "ui/ReportsFrame.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/ReportLoad.h"
#include "ui/ReportRowsList.h"
#include "ui/Resources.h"

namespace {

const int kLoadedId = wxID_HIGHEST + 1;
const wxColour kFailed(0xb0, 0x1c, 0x1c);

// "Trial balance, accrual basis, 2026-01-01 to 2026-12-02".
wxString TableText(const ReportTable& table, const wxString& title)
{
    wxString text = title.BeforeFirst('(').Trim();
    if (!table.basis.empty())
        text += ", " + table.basis.Lower() + " basis";
    if (!table.startPeriod.empty() && !table.endPeriod.empty())
        text += ", " + table.startPeriod + " to " + table.endPeriod;
    else if (!table.endPeriod.empty())
        text += ", as of " + table.endPeriod;
    return text;
}

} // namespace

ReportsFrame::ReportsFrame(wxWindow* parent, const RunListing& listed, const wxString& taken)
    : wxFrame(parent, wxID_ANY, "Reports: " + listed.manifest.companyName + ", " + taken, wxDefaultPosition,
              wxDefaultSize, wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT, "backupReports"),
      run(listed), folder(wxFileName(listed.manifestPath).GetPath()), reports(RunReportChoices(listed.manifest))
{
    SetIcon(ProgramIcon());
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* chooser = new wxBoxSizer(wxHORIZONTAL);
    chooser->Add(new wxStaticText(panel, wxID_ANY, "&Report:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    wxArrayString titles;
    for (const RunReportChoice& report : reports)
        titles.Add(report.title);
    choice =
        new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, titles, 0, wxDefaultValidator, "reportChoice");
    chooser->Add(choice, 1, wxALIGN_CENTER_VERTICAL);
    column->Add(chooser, 0, wxEXPAND | wxALL, 10);

    info = new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "reportInfo");
    column->Add(info, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    warning = new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "reportWarning");
    warning->SetForegroundColour(kFailed);
    column->Add(warning, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    booksCheck = new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "booksCheck");
    booksCheck->SetForegroundColour(kFailed);
    booksCheck->SetFont(booksCheck->GetFont().Bold());
    column->Add(booksCheck, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    warning->Hide();
    booksCheck->Hide();

    rows = new ReportRowsList(panel);
    column->Add(rows, 1, wxEXPAND | wxALL, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    auto* close = new wxButton(panel, wxID_CLOSE, "&Close");
    buttons->Add(close, 0, wxALL, 5);
    column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    panel->SetSizer(column);

    choice->Bind(wxEVT_CHOICE, &ReportsFrame::OnChosen, this);
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    Bind(wxEVT_THREAD, &ReportsFrame::OnLoaded, this, kLoadedId);

    CreateStatusBar();
    SetStatusText("Amounts are shown as QuickBooks Online wrote them; totals in bold.");
    SetClientSize(FromDIP(wxSize(760, 560)));
    CentreOnParent();
    if (!reports.empty())
        Choose(0);
}

ReportsFrame::~ReportsFrame()
{
    loads.clear();
}

wxString ReportsFrame::Info() const
{
    return info->GetLabel();
}

wxString ReportsFrame::Warning() const
{
    return warning->IsShown() ? warning->GetLabel() : wxString();
}

wxString ReportsFrame::BooksCheck() const
{
    return booksCheck->IsShown() ? booksCheck->GetLabel() : wxString();
}

void ReportsFrame::Choose(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= reports.size())
        return;
    choice->SetSelection(index);
    const RunReportChoice& report = reports[static_cast<size_t>(index)];
    rows->ShowTable(ReportTable(), {});
    info->SetLabel("Reading " + report.file.name + "...");
    unreadable = false;
    warning->Hide();
    ShowBooksCheck();
    // The books are checked once, with the first report read.
    loads.push_back(std::make_unique<ReportLoad>(this, kLoadedId, ++serial, folder, report, run.manifest, !booksAsked));
    booksAsked = true;
}

void ReportsFrame::OnChosen(wxCommandEvent& event)
{
    Choose(event.GetSelection());
}

void ReportsFrame::OnLoaded(wxThreadEvent& event)
{
    const auto result = event.GetPayload<std::shared_ptr<ReportLoadResult>>();
    // Its thread has ended: it is joined at once.
    loads.erase(
        std::remove_if(loads.begin(), loads.end(),
                       [&](const std::unique_ptr<ReportLoad>& load) { return load->Serial() == result->serial; }),
        loads.end());
    if (result->booksChecked) {
        booksKnown = true;
        booksProblems = result->booksProblems;
        for (size_t i = 0; i < reports.size(); ++i) {
            if (!FailuresOf(booksProblems, reports[i].file.report, reports[i].file.basis).empty())
                choice->SetString(static_cast<unsigned>(i), reports[i].title + " - books check failed");
        }
    }
    // A report chosen later is on its way.
    if (result->serial != serial) {
        ShowBooksCheck();
        return;
    }
    const RunReportChoice& report = reports[static_cast<size_t>(choice->GetSelection())];
    unreadable = !result->read;
    if (result->read) {
        info->SetLabel(TableText(result->table, report.title) + "\nfrom " + report.file.name);
        rows->ShowTable(std::move(result->table), std::move(result->amountColumns));
    } else {
        // A damaged file: Verify tells whether more of the backup is amiss,
        // and a new backup takes the report again.
        const wxString advice =
            report.readable ? " Verify checks the whole backup; the next backup takes the report again." : "";
        info->SetLabel("The report file " + report.file.name + " " + result->error +
                       (result->error.EndsWith(".") ? "" : ".") + advice);
    }
    if (result->changed) {
        warning->SetLabel("This file has changed since the backup wrote it (its size or SHA-256 is not the "
                          "manifest's): what it shows may not be what QuickBooks Online sent. Verify the backup.");
        warning->Show();
    }
    ShowBooksCheck();
}

void ReportsFrame::ShowBooksCheck()
{
    const int index = choice->GetSelection();
    std::vector<wxString> failed;
    // A report that cannot be read says so once, in the line above.
    if (booksKnown && index >= 0 && !unreadable)
        failed = FailuresOf(booksProblems, reports[static_cast<size_t>(index)].file.report,
                            reports[static_cast<size_t>(index)].file.basis);
    wxString text;
    for (const wxString& problem : failed)
        text +=
            (text.empty() ? "Books check failed: " : "\nBooks check failed: ") + problem.AfterFirst(':').Trim(false);
    booksCheck->SetLabel(text);
    booksCheck->Show(!text.empty());
    for (wxStaticText* label : {info, warning, booksCheck})
        label->Wrap(GetClientSize().GetWidth() - FromDIP(20));
    Layout();
    if (wxWindow* panel = rows->GetParent())
        panel->Layout();
}
