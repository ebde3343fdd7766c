// The program's own artwork, embedded in the executable.
#pragma once

#include <wx/bmpbndl.h>

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>

wxIcon ProgramIcon();         // "programicon", 48 x 48
wxBitmap ProgramIconBitmap(); // "programiconbmp", 32 x 32
wxBitmap AboutBackground();   // "aboutback", 33 x 211, stretched over the About box
wxBitmap MakerLogo();         // the maker's logo, 60 x 62

// The same pictures with their twice-as-large drawings, which a screen at
// double scale shows instead of the small ones scaled up.
wxBitmapBundle ProgramIconBitmaps();
wxBitmapBundle MakerLogos();
// The About box's background drawn for `scale` (the window's pixels per DIP).
wxBitmap AboutBackground(double scale);

// The program icon in 32, 48 and 128 pixels, for the desktop's task bar and
// window switcher, which pick the size they show.
wxIconBundle ProgramIcons();
