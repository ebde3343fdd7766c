#include "ui/Resources.h"

// Placeholder artwork until the embedded images land.
wxIcon ProgramIcon() { return wxIcon(); }
wxBitmap ProgramIconBitmap() { return wxBitmap(32, 32); }
wxBitmap AboutBackground() { return wxBitmap(33, 211); }
wxBitmap MakerLogo() { return wxBitmap(60, 62); }
