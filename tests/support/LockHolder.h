#pragma once

// POSIX: another process holds a file under its exclusive lock (flock) for a
// time, then exits: the other program of the lock tests.
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

// Holds the lock from construction (it returns once the other process has
// it) until `hold` has passed or the object goes.
class LockHolder {
public:
    LockHolder(const std::filesystem::path& path, std::chrono::milliseconds hold)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            throw std::runtime_error("no pipe");
        child_ = ::fork();
        if (child_ == 0) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(1);
            char byte = 'x';
            if (::write(ready[1], &byte, 1) != 1)
                ::_exit(1);
            const timespec pause{static_cast<time_t>(hold.count() / 1000), static_cast<long>(hold.count() % 1000) * 1000000L};
            ::nanosleep(&pause, nullptr);
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        const bool locked = child_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (!locked)
            throw std::runtime_error("the holding process did not take the file");
    }
    ~LockHolder()
    {
        ::kill(child_, SIGKILL);  // done with it: no need to sit out the rest of its time
        ::waitpid(child_, nullptr, 0);
    }

private:
    pid_t child_ = -1;
};

