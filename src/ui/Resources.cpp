#include "ui/Resources.h"

#include <cstddef>

// Byte arrays generated from resources/*.png at build time.
extern const unsigned char programicon_png[];
extern const std::size_t programicon_png_size;
extern const unsigned char programiconbmp_png[];
extern const std::size_t programiconbmp_png_size;
extern const unsigned char aboutback_png[];
extern const std::size_t aboutback_png_size;
extern const unsigned char makerlogo_png[];
extern const std::size_t makerlogo_png_size;

wxIcon ProgramIcon()
{
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap::NewFromPNGData(programicon_png, programicon_png_size));
    return icon;
}

wxBitmap ProgramIconBitmap()
{
    return wxBitmap::NewFromPNGData(programiconbmp_png, programiconbmp_png_size);
}

wxBitmap AboutBackground()
{
    return wxBitmap::NewFromPNGData(aboutback_png, aboutback_png_size);
}

wxBitmap MakerLogo()
{
    return wxBitmap::NewFromPNGData(makerlogo_png, makerlogo_png_size);
}
