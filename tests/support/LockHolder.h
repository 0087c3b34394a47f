#pragma once

// POSIX: another process holds a file under its exclusive lock (flock): the
// other program of the lock tests. It lets go on a signal, never after a
// time: either once the program under test has been refused the file (its
// opener gave up one attempt and closed the file, as inotify reports), or
// when the test says so (release(), or the holder going).
#include <filesystem>
#include <stdexcept>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

class LockHolder {
public:
    enum Until {
        // A momentary holder: lets go as soon as another opener was refused
        // once, so that opener's next attempt finds the file free.
        UntilRefused,
        // A long holder: keeps the file until release() or until it goes.
        UntilReleased,
    };

    // Returns once the other process holds the file (and, for UntilRefused,
    // watches it).
    LockHolder(const std::filesystem::path& path, Until until)
    {
        int ready[2], letGo[2];
        if (::pipe(ready) != 0)
            throw std::runtime_error("no pipe");
        if (::pipe(letGo) != 0)
            throw std::runtime_error("no pipe");
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(letGo[1]);
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(1);
            // Watched from now on: our own open is not reported, and we
            // close nothing before we let go.
            const int watch = until == UntilRefused ? ::inotify_init1(IN_CLOEXEC) : -1;
            if (until == UntilRefused &&
                (watch < 0 || ::inotify_add_watch(watch, path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0))
                ::_exit(1);
            char byte = 'x';
            if (::write(ready[1], &byte, 1) != 1)
                ::_exit(1);
            // Either event ends the hold: the test's word (or its end, which
            // closes the pipe), or a refused opener's close.
            pollfd events[2] = {{letGo[0], POLLIN, 0}, {watch, POLLIN, 0}};
            while (::poll(events, watch >= 0 ? 2 : 1, -1) < 0) {}
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(letGo[0]);
        letGo_ = letGo[1];
        char byte = 0;
        const bool locked = child_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (!locked) {
            release();
            throw std::runtime_error("the holding process did not take the file");
        }
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder() { release(); }

    // Lets go of the file; returns once the other process has ended.
    void release()
    {
        if (letGo_ >= 0) {
            ::close(letGo_);
            letGo_ = -1;
        }
        if (child_ > 0) {
            ::waitpid(child_, nullptr, 0);
            child_ = -1;
        }
    }

private:
    pid_t child_ = -1;
    int letGo_ = -1;
};
