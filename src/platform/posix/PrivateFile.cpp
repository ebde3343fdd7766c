#include "platform/PrivateFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

PrivateFile ReadPrivateFile(const wxString& path, size_t limit, std::string& content, wxString& detail)
{
    const int fd = open(path.utf8_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        detail = wxString::FromUTF8(std::strerror(errno));
        return PrivateFile::CannotOpen;
    }
    // The checks look at the file actually opened, not at a name that could
    // be swapped in between.
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return PrivateFile::NotRegular;
    }
    if ((info.st_mode & 077) != 0) {
        close(fd);
        detail = wxString::Format("(mode %04o): allow only its owner (chmod 600)",
                                  static_cast<unsigned>(info.st_mode & 07777));
        return PrivateFile::OpenToOthers;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        content.append(buffer, static_cast<size_t>(n));
        if (content.size() > limit)
            break;
    }
    std::memset(buffer, ' ', sizeof(buffer));
    close(fd);
    return PrivateFile::Read;
}

} // namespace platform
