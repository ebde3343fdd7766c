// The program's own artwork, embedded in the executable.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>

wxIcon ProgramIcon();          // "programicon", 48 x 48
wxBitmap ProgramIconBitmap();  // "programiconbmp", 32 x 32
wxBitmap AboutBackground();    // "aboutback", 33 x 211, stretched over the About box
wxBitmap MakerLogo();          // the maker's logo, 60 x 62

// The program icon in 32, 48 and 128 pixels, for the desktop's task bar and
// window switcher, which pick the size they show.
wxIconBundle ProgramIcons();
