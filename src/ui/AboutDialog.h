// The About box: name, version, build line, the maker and the notice over a
// painted background. Also shown for one second as the start-up splash.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

class wxButton;
class wxStaticText;
class wxImagePanel;
class TransparentStaticText;

class AboutDialog : public wxDialog {
public:
    AboutDialog(wxWindow* parent, const wxString& appName, const wxString& aboutText, const wxString& noticeText,
                const wxString& buildSuffix);
    ~AboutDialog() override;

    // Set before showing: hide OK and close after one second.
    bool autoClose = false;

    const wxString& GetBuildText() const { return buildText; }
    wxButton* GetOKButton() const { return okButton; }
    // The background picture, drawn for the box's scale.
    wxBitmap GetBackground() const;

private:
    void CreateControls();
    void OnInitDialog(wxInitDialogEvent& event);
    void OnTimer(wxTimerEvent& event);

    wxStaticText* aboutCtrl = nullptr;
    TransparentStaticText* noticeCtrl = nullptr;
    wxStaticText* buildCtrl = nullptr;
    wxImagePanel* panel = nullptr;
    wxTimer* timer = nullptr;
    wxButton* okButton = nullptr;
    wxString buildText;
    wxString aboutText;
    wxString noticeText;

    wxDECLARE_EVENT_TABLE();
};
