// Program entry: the locale and the release log and assertion settings come
// before the toolkit starts.
#include <clocale>

#include <wx/log.h>

#include "app/MainApp.h"

wxIMPLEMENT_WX_THEME_SUPPORT;
wxIMPLEMENT_APP_NO_MAIN(MainApp);

int main(int argc, char** argv)
{
    // Narrow literals and file names are UTF-8 whatever the user's locale.
    std::setlocale(LC_ALL, "C.UTF-8");
#ifdef NDEBUG
    wxSetAssertHandler(nullptr);
#endif
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
}
