#include "ui/MainFrame.h"

// Placeholder bodies of the authorisation menu entries and the update check.
void MainFrame::OnDeauthorise(wxCommandEvent&) {}
void MainFrame::OnReauthorise(wxCommandEvent&) {}
void MainFrame::OnCheckUpdate(wxCommandEvent&) {}
