// Where a window goes on screen when the toolkit does not place it itself.
#pragma once

#include <wx/gdicmn.h>

// The top-left corner of a window of `size` centred over `over`, moved as
// little as needed to stay within `screen` (a display's client area).
wxPoint CentredWithin(const wxSize& size, const wxRect& over, const wxRect& screen);
