#include "support/FileSizeLimit.h"

#include <csignal>

#include <sys/resource.h>

struct FileSizeLimit::Saved {
    rlimit limit{};
    void (*previousHandler)(int) = nullptr;
};

bool FileSizeLimit::Possible()
{
    return true;
}

FileSizeLimit::FileSizeLimit(unsigned long long bytes) : saved(std::make_unique<Saved>())
{
    getrlimit(RLIMIT_FSIZE, &saved->limit);
    saved->previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved->limit;
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limited);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &saved->limit);
    std::signal(SIGXFSZ, saved->previousHandler);
}
