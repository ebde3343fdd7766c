#include "Common/FileOverwrite.h"

#include <cerrno>

#include <wx/crt.h>

#ifdef __WINDOWS__
#include <io.h>
#else
#include <unistd.h>
#endif

FILE* OpenForOverwrite(const wxString& path)
{
    if (FILE* file = wxFopen(path, "r+b"))
        return file;
    // Missing, or writable but not readable.
    return wxFopen(path, "wb");
}

int CloseOverwritten(FILE* file)
{
    int error = 0;
    errno = 0;
    const auto failed = [&error] {
        if (error == 0)
            error = errno != 0 ? errno : EIO;
    };
#ifdef __WINDOWS__
    const long long length = std::fflush(file) == 0 ? _ftelli64(file) : -1;
    if (length < 0 || _chsize_s(_fileno(file), length) != 0)
        failed();
#else
    const off_t length = std::fflush(file) == 0 ? ftello(file) : -1;
    if (length < 0 || ::ftruncate(fileno(file), length) != 0)
        failed();
#endif
    errno = 0;
    if (std::fclose(file) != 0)
        failed();
    return error;
}
