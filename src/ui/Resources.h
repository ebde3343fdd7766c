// The program's own artwork, embedded in the executable.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

wxIcon ProgramIcon();          // "programicon"
wxBitmap ProgramIconBitmap();  // "programiconbmp", 32 x 32
wxBitmap AboutBackground();    // "aboutback", 33 x 211, stretched over the About box
wxBitmap MakerLogo();          // the maker's logo, 60 x 62
