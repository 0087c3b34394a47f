#pragma once

// POSIX: a file-size limit for this process (RLIMIT_FSIZE), the way to make
// a write fail at a chosen offset as a full disk would. While the object
// lives, SIGXFSZ is ignored (the write fails with EFBIG instead of ending
// the process); it puts the limit and the signal back when it goes.
#include <csignal>
#include <stdexcept>

#include <sys/resource.h>

class FileSizeLimit {
public:
    FileSizeLimit()
    {
        if (::getrlimit(RLIMIT_FSIZE, &original_) != 0)
            throw std::runtime_error("getrlimit");
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &original_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Writes at or past `bytes` fail from now on.
    void Set(rlim_t bytes)
    {
        rlimit to = original_;
        to.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &to) != 0)
            throw std::runtime_error("setrlimit");
    }
    // No limit of ours any more.
    void Lift()
    {
        if (::setrlimit(RLIMIT_FSIZE, &original_) != 0)
            throw std::runtime_error("setrlimit");
    }

private:
    rlimit original_{};
    void (*previous_)(int) = SIG_DFL;
};
