#include "ui/GuiUserInteraction.h"

// Placeholder bodies; the dialogs replace them.
int GuiUserInteraction::ChooseFromList(const wxString&, const wxString&, const wxArrayString&) { return -1; }
bool GuiUserInteraction::ConfirmOkCancel(const wxString&, const wxString&) { return false; }
bool GuiUserInteraction::AskYesNo(const wxString&, const wxString&) { return false; }
void GuiUserInteraction::OpenBrowser(const wxString&) {}
void GuiUserInteraction::WaitForBrowser(int) {}
bool GuiUserInteraction::EnterAuthorisationCodes(const wxString&, wxString&, wxString&) { return false; }
