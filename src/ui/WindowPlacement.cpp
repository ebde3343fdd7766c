#include "ui/WindowPlacement.h"

#include <algorithm>

wxPoint CentredWithin(const wxSize& size, const wxRect& over, const wxRect& screen)
{
    const wxPoint centred(over.x + (over.width - size.x) / 2, over.y + (over.height - size.y) / 2);
    // The screen's own corner wins when the window is larger than the screen.
    return wxPoint(std::max(screen.x, std::min(centred.x, screen.GetRight() + 1 - size.x)),
                   std::max(screen.y, std::min(centred.y, screen.GetBottom() + 1 - size.y)));
}
