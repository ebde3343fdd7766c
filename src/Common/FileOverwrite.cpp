#include "Common/FileOverwrite.h"

#include <cerrno>

#include <wx/crt.h>

#include "platform/FileTruncate.h"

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
    if (std::fflush(file) != 0 || !platform::TruncateAtPosition(file))
        failed();
    errno = 0;
    if (std::fclose(file) != 0)
        failed();
    return error;
}

bool OverwriteFile(const wxString& path, std::string_view bytes)
{
    FILE* file = OpenForOverwrite(path);
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return CloseOverwritten(file) == 0 && written;
}
