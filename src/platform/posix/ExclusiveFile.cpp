#include "platform/ExclusiveFile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

ExclusiveResult CreateExclusiveFile(const wxString& path, const std::string& content)
{
    const int fd = ::open(path.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? ExclusiveResult::Exists : ExclusiveResult::Impossible;
    const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    (void)written; // the name is what counts; its readers expect a short file
    ::close(fd);
    return ExclusiveResult::Created;
}

} // namespace platform
