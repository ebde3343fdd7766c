#include "support/FileSizeLimit.h"

struct FileSizeLimit::Saved {};

bool FileSizeLimit::Possible()
{
    return false;
}

FileSizeLimit::FileSizeLimit(unsigned long long) {}

FileSizeLimit::~FileSizeLimit() = default;
