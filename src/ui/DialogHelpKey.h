// F1 in a dialog of the main window: the main window (the dialog's parent)
// shows help. Any other key goes on as usual.
#pragma once

class wxDialog;

// `topic`: a MainFrameIds help identifier for the dialog's own topic, or 0
// for the main window's current one (which is the prompt's).
void BindHelpKey(wxDialog* dialog, long topic = 0);
