#include "ui/MainFrame.h"

// Placeholder body of the password prompts.
bool MainFrame::PasswordCheck() { return false; }
