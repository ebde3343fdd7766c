// A file-size limit for this process while the object lives, as a full disk
// or a quota would cut a write short. It makes writes fail for root too; the
// signal it raises is ignored so that the write reports the error instead.
// Windows has no such limit: there the object does nothing, and the tests
// that need it are skipped (Possible()).
#pragma once

#include <memory>

class FileSizeLimit {
public:
    static bool Possible();

    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved;
};
