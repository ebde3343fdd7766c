#include "ui/Resources.h"

#include <cstddef>

#include <wx/image.h>

// Byte arrays generated from resources/*.png at build time.
extern const unsigned char programicon_png[];
extern const std::size_t programicon_png_size;
extern const unsigned char programicon256_png[];
extern const std::size_t programicon256_png_size;
extern const unsigned char programiconbmp_png[];
extern const std::size_t programiconbmp_png_size;
extern const unsigned char programiconbmp2x_png[];
extern const std::size_t programiconbmp2x_png_size;
extern const unsigned char aboutback2x_png[];
extern const std::size_t aboutback2x_png_size;
extern const unsigned char makerlogo2x_png[];
extern const std::size_t makerlogo2x_png_size;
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

wxIconBundle ProgramIcons()
{
    // GTK leaves out of the window's icon list any icon of 256 x 256 or more,
    // so the largest is the big artwork scaled down.
    wxImage large = wxBitmap::NewFromPNGData(programicon256_png, programicon256_png_size).ConvertToImage();
    large.Rescale(128, 128, wxIMAGE_QUALITY_HIGH);
    wxIconBundle icons;
    for (const wxBitmap& bitmap :
         {ProgramIconBitmap(), wxBitmap::NewFromPNGData(programicon_png, programicon_png_size), wxBitmap(large)}) {
        wxIcon icon;
        icon.CopyFromBitmap(bitmap);
        icons.AddIcon(icon);
    }
    return icons;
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

wxBitmapBundle ProgramIconBitmaps()
{
    return wxBitmapBundle::FromBitmaps(ProgramIconBitmap(),
                                       wxBitmap::NewFromPNGData(programiconbmp2x_png, programiconbmp2x_png_size));
}

wxBitmapBundle MakerLogos()
{
    return wxBitmapBundle::FromBitmaps(MakerLogo(), wxBitmap::NewFromPNGData(makerlogo2x_png, makerlogo2x_png_size));
}

wxBitmap AboutBackground(double scale)
{
    if (scale <= 1.0)
        return AboutBackground();
    return wxBitmap::NewFromPNGData(aboutback2x_png, aboutback2x_png_size);
}
