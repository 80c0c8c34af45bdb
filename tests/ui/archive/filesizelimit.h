#pragma once

#include <csignal>
#include <sys/resource.h>

// While it lives, writes of this process past the given size of a file fail with EFBIG, as
// they would on a full disk, whoever runs the test: root passes permission checks, not this.
// The signal the kernel sends with the failure is ignored so that the writer sees the error.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};
