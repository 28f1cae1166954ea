#pragma once

#include <sys/resource.h>

// While it lives, this process cannot make a file longer than the given bytes: a write past
// that fails with EFBIG, as on a full disk with ENOSPC (the signal such a write raises is
// ignored meanwhile).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();

    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};
