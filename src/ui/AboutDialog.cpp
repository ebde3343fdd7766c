#include "ui/AboutDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "BuildSettings.h"
#include "app/Platform.h"
#include "ui/MainFrame.h"
#include "ui/Resources.h"
#include "ui/TransparentStaticText.h"
#include "ui/wxImagePanel.h"

wxBEGIN_EVENT_TABLE(AboutDialog, wxDialog) EVT_INIT_DIALOG(AboutDialog::OnInitDialog)
    EVT_TIMER(wxID_ANY, AboutDialog::OnTimer) wxEND_EVENT_TABLE()

        namespace
{

    wxFont AboutFont(int points, wxFontWeight weight)
    {
        return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, weight, false, "MS Sans Serif");
    }

    // The maker's address as people write it: the web site without its scheme.
    wxString MakerAddress()
    {
        wxString host = QV_MAKER_HOST;
        const int scheme = host.Find("://");
        if (scheme != wxNOT_FOUND)
            host = host.Mid(scheme + 3);
        return host;
    }

    wxStaticText* AboutLine(wxWindow * parent, const wxString& text, const wxColour& colour, const wxFont& font)
    {
        auto* line = new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, wxTRANSPARENT_WINDOW);
        line->SetForegroundColour(colour);
        line->SetFont(font);
        return line;
    }

} // namespace

AboutDialog::AboutDialog(wxWindow* parent, const wxString& appName, const wxString& aboutText,
                         const wxString& noticeText, const wxString& buildSuffix)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      aboutText(aboutText), noticeText(noticeText)
{
    buildText = "  Build: " + BuildPlatformText();
    if (!buildSuffix.empty())
        buildText += buildSuffix;

    CreateControls();

    SetIcon(ProgramIcon());
    SetTitle("About " + appName + "...");

    timer = new wxTimer(this, MainFrameIds::Get().aboutTimer);
}

AboutDialog::~AboutDialog()
{
    delete timer;
}

void AboutDialog::CreateControls()
{
    auto* dialogSizer = new wxBoxSizer(wxHORIZONTAL);
    panel = new wxImagePanel(this, "ImagePanel");
    dialogSizer->Add(panel, 1, wxEXPAND, 0);

    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    panelSizer->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP | wxRIGHT, 10);

    // Row 1: the program's icon, its name and version, the build line.
    auto* icon = new wxStaticBitmap(panel, wxID_ANY, ProgramIconBitmaps());
    icon->SetMinSize(wxSize(32, 32));
    grid->Add(icon, 0, wxALIGN_CENTER | wxALL, 15);

    auto* aboutBox = new wxBoxSizer(wxVERTICAL);
    grid->Add(aboutBox, 0, wxALL, 10);
    aboutCtrl = AboutLine(panel, aboutText, wxColour(255, 255, 0), AboutFont(10, wxFONTWEIGHT_BOLD));
    aboutBox->Add(aboutCtrl, 0, wxTOP, 5);
    buildCtrl = AboutLine(panel, buildText, wxColour(200, 200, 0), AboutFont(6, wxFONTWEIGHT_NORMAL));
    aboutBox->Add(buildCtrl, 0, wxTOP, 4);

    // Row 2: the maker's logo, name, address and the notice.
    auto* logo = new wxStaticBitmap(panel, wxID_ANY, MakerLogos());
    logo->SetMinSize(wxSize(60, 62));
    grid->Add(logo, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, 20);

    auto* makerBox = new wxBoxSizer(wxVERTICAL);
    grid->Add(makerBox, 1, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM, 15);
    // Light blue: at least 4.5:1 against every part of the background.
    const wxColour makerColour(180, 220, 255);
    const wxFont makerFont = AboutFont(8, wxFONTWEIGHT_NORMAL);
    makerBox->Add(AboutLine(panel, "by TESSALY SOFTWARE", makerColour, makerFont), 0, wxBOTTOM, 5);
    makerBox->Add(AboutLine(panel, MakerAddress(), makerColour, makerFont), 0, wxBOTTOM, 5);
    noticeCtrl = new TransparentStaticText(panel, noticeText);
    noticeCtrl->SetForegroundColour(makerColour);
    noticeCtrl->SetFont(makerFont);
    makerBox->Add(noticeCtrl, 0, 0, 0);

    auto* buttons = new wxStdDialogButtonSizer;
    okButton = new wxButton(panel, wxID_OK);
    buttons->AddButton(okButton);
    buttons->Realize();
    panelSizer->Add(buttons, 1, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);

    // Stretched over the box: the larger drawing keeps its lines sharp at double scale.
    panel->bitmap = AboutBackground(GetDPIScaleFactor());
    panel->stretch = true;
    panel->Refresh();

    panel->SetSizer(panelSizer);
    panel->Layout();
    SetSizer(dialogSizer);
    Layout();
    dialogSizer->SetSizeHints(this);
}

wxBitmap AboutDialog::GetBackground() const
{
    return panel->bitmap;
}

void AboutDialog::OnInitDialog(wxInitDialogEvent& event)
{
    if (autoClose) {
        // Without its button the box shrinks to its artwork and text.
        panel->GetSizer()->Hide(okButton->GetContainingSizer());
        panel->Layout();
        GetSizer()->SetSizeHints(this);
        CentreOnScreen(wxBOTH);
        timer->StartOnce(1000);
    } else if (GetParent()) {
        // Over the window it was asked from, as the other boxes are. Centred
        // only now: before it is shown the toolkit measures its text larger.
        CentreOnParent(wxBOTH);
    }
    event.Skip();
}

void AboutDialog::OnTimer(wxTimerEvent&)
{
    timer->Stop();
    delete timer;
    timer = nullptr;
    EndModal(wxID_OK);
}
