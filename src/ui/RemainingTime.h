// The remaining time the progress box shows while a run is not done.
#pragma once

#include <wx/string.h>

// The toolkit holds its estimate back for a few updates before it follows a
// slower pace, and meanwhile counts the remaining time down to 0:00:00 while
// files are still coming (for the first seconds of a run near its end it
// shows nothing else). Given the box's labels ("H:MM:SS") and its value out
// of `range`, the remaining time to show: the toolkit's own, unless it says
// 0:00:00 before the end, then the one the pace so far gives, at least a
// second.
wxString RemainingTimeShown(const wxString& toolkitRemaining, const wxString& elapsed, int value, int range);
