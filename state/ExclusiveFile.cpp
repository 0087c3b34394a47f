#include "state/ExclusiveFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>

#include "state/StreamErrors.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace SaveState::Detail {

namespace {

// How long another opener may hold the file before the open fails (longer
// than the slowest save of the largest state Kestrove accepts, so that a
// second editor waits for the first one's save). POSIX waits for the lock in
// the system, which hands it over the moment the holder lets go; Windows
// has no such wait for a share mode and tries again after a pause.
constexpr auto HoldPatience = std::chrono::milliseconds(3000);
#ifdef _WIN32
constexpr auto RetryPause = std::chrono::milliseconds(5);
#endif

}  // namespace

namespace {
CommandStepHook stepHook = nullptr;
}  // namespace

void Step(CommandStep step, int index)
{
    if (stepHook)
        stepHook(step, index);
}

// The name as UTF-8 for a message: on POSIX the name's own bytes, on Windows
// its UTF-16 units converted (an unpaired surrogate becomes U+FFFD).
std::string MessageName(const std::filesystem::path& fileName)
{
#ifdef _WIN32
    const std::wstring& wide = fileName.native();
    if (wide.empty())
        return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                            nullptr);
    return utf8;
#else
    return fileName.native();
#endif
}

namespace {

// A name with an embedded NUL would reach the system cut short, naming a
// different file.
bool HasEmbeddedNul(const std::filesystem::path& fileName)
{
    return fileName.native().find(std::filesystem::path::value_type{0}) != std::filesystem::path::string_type::npos;
}

}  // namespace

void ThrowOpenError(const std::filesystem::path& fileName)
{
    throw EFOpenError("Cannot open file " + MessageName(fileName));
}

std::size_t ReadFully(ExclusiveFile& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t count)
{
    std::size_t got = 0;
    while (got < count) {
        const std::size_t chunk = std::min<std::size_t>(count - got, 1u << 20);
        const std::int64_t done = file.ReadAt(offset + got, buffer + got, chunk);
        if (done < 0)
            throw EReadError("Stream read error");
        if (done == 0)
            break;
        got += static_cast<std::size_t>(done);
    }
    return got;
}

#ifdef _WIN32

namespace {

DWORD DesiredAccess(ExclusiveFile::Access access)
{
    switch (access) {
    case ExclusiveFile::Access::Read:
        return GENERIC_READ;
    case ExclusiveFile::Access::Write:
        return GENERIC_WRITE;
    case ExclusiveFile::Access::ReadWrite:
        break;
    }
    return GENERIC_READ | GENERIC_WRITE;
}

}  // namespace

ExclusiveFile::ExclusiveFile(const std::filesystem::path& fileName, Access access) : access_(access)
{
    Open(fileName);
}

void ExclusiveFile::Open(const std::filesystem::path& fileName)
{
    if (fileName.empty() || HasEmbeddedNul(fileName))
        ThrowOpenError(fileName);
    // A folder or a missing name is known without opening anything; a
    // device name ("NUL", "\\.\pipe\...") has no attributes of a file on
    // disk either way and is refused below.
    const DWORD attributes = GetFileAttributesW(fileName.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (attributes & FILE_ATTRIBUTE_DEVICE) != 0)
        ThrowOpenError(fileName);
    const auto deadline = std::chrono::steady_clock::now() + HoldPatience;
    for (;;) {
        // Share mode 0: no other opener may have the file while we do.
        handle_ = CreateFileW(fileName.c_str(), DesiredAccess(access_), 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE)
            break;
        const DWORD error = GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) ||
            std::chrono::steady_clock::now() >= deadline)
            ThrowOpenError(fileName);
        Step(CommandStep::Held);
        std::this_thread::sleep_for(RetryPause);
    }
    // Only a file on disk is a state file: not a console, a pipe or another
    // device, not a folder. A read-only file is never written, also where
    // the system would let a privileged user open it for writing.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle_) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle_, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (access_ != Access::Read && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)) {
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        ThrowOpenError(fileName);
    }
    volume_ = info.dwVolumeSerialNumber;
    indexHigh_ = info.nFileIndexHigh;
    indexLow_ = info.nFileIndexLow;
    size_ = (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

ExclusiveFile::~ExclusiveFile()
{
    if (handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
}

void ExclusiveFile::Release()
{
    if (handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

bool ExclusiveFile::Reacquire(const std::filesystem::path& fileName)
{
    const unsigned long volume = volume_, high = indexHigh_, low = indexLow_;
    if (handle_ != INVALID_HANDLE_VALUE)
        Release();
    Open(fileName);
    return volume == volume_ && high == indexHigh_ && low == indexLow_;
}

bool ExclusiveFile::IsNamedBy(const std::filesystem::path& fileName) const
{
    // Opening for no access at all, sharing everything, reads the identity
    // without disturbing anyone.
    HANDLE probe = CreateFileW(fileName.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool same = GetFileInformationByHandle(probe, &info) && info.dwVolumeSerialNumber == volume_ &&
                      info.nFileIndexHigh == indexHigh_ && info.nFileIndexLow == indexLow_;
    CloseHandle(probe);
    return same;
}

void ExclusiveFile::Adopt(const std::filesystem::path& fileName)
{
    Release();
    Open(fileName);
}

namespace {

bool Seek(HANDLE handle, std::uint64_t offset)
{
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        return false;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) != 0;
}

// One call transfers at most 1 GiB.
constexpr std::size_t MostPerCall = 1u << 30;

}  // namespace

std::int64_t ExclusiveFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count)
{
    DWORD done = 0;
    const auto piece = static_cast<DWORD>(std::min(count, MostPerCall));
    if (!Seek(handle_, offset) || !ReadFile(handle_, buffer, piece, &done, nullptr))
        return -1;
    return static_cast<std::int64_t>(done);
}

std::int64_t ExclusiveFile::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count)
{
    DWORD done = 0;
    const auto piece = static_cast<DWORD>(std::min(count, MostPerCall));
    if (!Seek(handle_, offset) || !WriteFile(handle_, buffer, piece, &done, nullptr))
        return -1;
    return static_cast<std::int64_t>(done);
}

#else

namespace {

struct Description {
    mode_t mode = 0;
    std::uintmax_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

// The type, permission bits, length and identity of an open file (or of an
// O_PATH descriptor). statx asks only for these, which spares the file
// system the rest of a full fstat (measurably cheaper after a write);
// systems without statx get fstat.
bool Describe(int fd, Description& description)
{
#ifdef STATX_TYPE
    constexpr unsigned Wanted = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_INO;
    struct statx extended;
    const int described = ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, Wanted, &extended);
    if (described == 0 && (extended.stx_mask & Wanted) == Wanted) {
        description.mode = extended.stx_mode;
        description.size = extended.stx_size;
        description.device = makedev(extended.stx_dev_major, extended.stx_dev_minor);
        description.inode = extended.stx_ino;
        return true;
    }
    // A kernel or sandbox without statx, or a file system that did not
    // answer all of it: ask fstat.
    if (described != 0 && errno != ENOSYS && errno != EPERM)
        return false;
#endif
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return false;
    description.mode = status.st_mode;
    description.size = static_cast<std::uintmax_t>(status.st_size);
    description.device = status.st_dev;
    description.inode = status.st_ino;
    return true;
}

int OpenFlags(ExclusiveFile::Access access)
{
    switch (access) {
    case ExclusiveFile::Access::Read:
        return O_RDONLY;
    case ExclusiveFile::Access::Write:
        return O_WRONLY;
    case ExclusiveFile::Access::ReadWrite:
        break;
    }
    return O_RDWR;
}

// Opens what the name leads to, once it is known to be a regular file.
// The name is resolved once, into an O_PATH descriptor, which opens nothing
// (a FIFO's writer is not released, a device's driver is not called); its
// type is checked on that descriptor, and the file is then opened through
// it, so the file opened is the file checked, whatever happens to the name
// meanwhile. Returns the descriptor; throws EFOpenError.
int OpenRegular(const std::filesystem::path& fileName, ExclusiveFile::Access access, Description& description)
{
    int path;
    do
        path = ::open(fileName.c_str(), O_PATH | O_CLOEXEC);
    while (path < 0 && errno == EINTR);
    if (path < 0)
        ThrowOpenError(fileName);
    Description checked;
    if (!Describe(path, checked) || !S_ISREG(checked.mode) ||
        // No write bit at all: read-only for everyone, root included.
        (access != ExclusiveFile::Access::Read && (checked.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)) {
        ::close(path);
        ThrowOpenError(fileName);
    }

    // O_NONBLOCK: should anything but a regular file arrive after all, it
    // cannot make the open wait. It changes nothing for a regular file.
    const int flags = OpenFlags(access) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const std::string viaPath = "/proc/self/fd/" + std::to_string(path);
    int fd;
    do
        fd = ::open(viaPath.c_str(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ENOENT) {
        // No /proc mounted (a bare chroot): open the name again and make
        // sure below that it is the same file.
        do
            fd = ::open(fileName.c_str(), flags);
        while (fd < 0 && errno == EINTR);
    }
    ::close(path);
    if (fd < 0)
        ThrowOpenError(fileName);
    if (!Describe(fd, description) || !S_ISREG(description.mode) || description.device != checked.device ||
        description.inode != checked.inode) {
        ::close(fd);
        ThrowOpenError(fileName);
    }
    return fd;
}

enum class Locking { Locked, Held, Failed };

// How many files this process holds now.
std::atomic<int> heldHere{0};

// The exclusive lock if nobody holds the file.
Locking TryLock(int fd)
{
    int locked;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0)
        return Locking::Locked;
    return errno == EWOULDBLOCK ? Locking::Held : Locking::Failed;
}

// The signal that ends a wait for a lock at its deadline: sent by a timer to
// the waiting thread alone, caught by a handler that does nothing and
// installed without SA_RESTART, so that the blocked flock returns EINTR.
int WakeSignal()
{
    return SIGRTMAX - 3;
}

void Woken(int)
{
}

// Whether the handler is in place (installed once, unless the program has
// its own for that signal).
bool WakeHandlerReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        struct sigaction present = {};
        if (::sigaction(WakeSignal(), nullptr, &present) != 0)
            return;
        if (present.sa_handler != SIG_DFL && present.sa_handler != SIG_IGN)
            return;
        struct sigaction action = {};
        action.sa_handler = Woken;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the wait is interrupted
        ready = ::sigaction(WakeSignal(), &action, nullptr) == 0;
    });
    return ready;
}

// Where no wake signal can be had (the program uses that signal itself, or
// has no timer left): the lock tried again every millisecond.
Locking PollBy(int fd, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const Locking locking = TryLock(fd);
        if (locking != Locking::Held || std::chrono::steady_clock::now() >= deadline)
            return locking;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Waits in flock until the lock is granted or the deadline passes: the
// system wakes the waiter the moment the holder lets go, however briefly.
// A timer sends the wake signal to this thread at the deadline and every
// millisecond after it, so a signal that came just before flock was entered
// cannot leave it waiting.
Locking LockBy(int fd, std::chrono::steady_clock::time_point deadline)
{
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return TryLock(fd);
    if (!WakeHandlerReady())
        return PollBy(fd, deadline);

    struct sigevent event = {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = WakeSignal();
#ifdef sigev_notify_thread_id
    event.sigev_notify_thread_id = ::gettid();
#else
    event._sigev_un._tid = ::gettid();
#endif
    timer_t timer;
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0)
        return PollBy(fd, deadline);
    sigset_t wake, before;
    sigemptyset(&wake);
    sigaddset(&wake, WakeSignal());
    ::pthread_sigmask(SIG_UNBLOCK, &wake, &before);

    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    struct itimerspec when = {};
    when.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    when.it_interval.tv_nsec = 1000000;
    Locking locking = Locking::Failed;
    if (::timer_settime(timer, 0, &when, nullptr) == 0) {
        for (;;) {
            if (::flock(fd, LOCK_EX) == 0) {
                locking = Locking::Locked;
                break;
            }
            if (errno != EINTR)
                break;
            // Woken by the timer, or by another signal before it.
            if (std::chrono::steady_clock::now() >= deadline) {
                locking = Locking::Held;
                break;
            }
        }
    }
    ::timer_delete(timer);
    // A wake signal still pending goes now, not into a later call.
    ::pthread_sigmask(SIG_BLOCK, &wake, nullptr);
    const struct timespec none = {0, 0};
    while (::sigtimedwait(&wake, nullptr, &none) == WakeSignal()) {}
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return locking;
}

// Turns among Kestrove's openers of the files of one folder. The system
// wakes a waiter when the holder lets go but does not hand it the lock: a
// holder that opens the file again at once (a second save) would take it
// first, time after time, and a compressed save gives the file a new
// identity each time, so a waiter even has to start again on the new one.
// So a waiter queues on the folder (flock on it, held from the first wait
// until its file is held, across the file's replacements), and an opener
// that finds anyone queued there queues behind it instead of taking the
// file. Programs that do not queue only meet the file's own lock. Where
// the folder cannot be opened there are no turns, only the file's lock.
// A process that holds a file already takes no turns: it could be waiting
// on the folder for an opener queued for the very file it holds. A turn
// held by an opener that waits for one file delays the openers of the
// folder's other files until it is served or gives up (at most the wait);
// they are never refused for it.
class Turns {
public:
    explicit Turns(const std::filesystem::path& fileName)
    {
        if (heldHere.load() > 0)
            return;
        const std::filesystem::path parent = fileName.parent_path();
        const std::filesystem::path folder = parent.empty() ? std::filesystem::path(".") : parent;
        do
            folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (folder_ < 0 && errno == EINTR);
    }
    ~Turns()
    {
        if (folder_ >= 0)
            ::close(folder_);  // closing also ends a turn held
    }
    Turns(const Turns&) = delete;
    Turns& operator=(const Turns&) = delete;

    // Whether nobody is queued for a file of the folder now.
    bool NobodyQueued()
    {
        if (folder_ < 0 || queued_)
            return true;
        if (TryLock(folder_) == Locking::Held)
            return false;
        ::flock(folder_, LOCK_UN);
        return true;
    }
    // Waits for this opener's turn, up to the deadline (after it, the file's
    // lock is tried all the same).
    void Queue(std::chrono::steady_clock::time_point deadline);

private:
    int folder_ = -1;
    bool queued_ = false;
};

// Takes the exclusive lock, waiting up to HoldPatience for another holder.
// False when it is still held then; throws for any other failure.
bool Lock(int fd, const std::filesystem::path& fileName)
{
    const auto deadline = std::chrono::steady_clock::now() + HoldPatience;
    Turns turns(fileName);
    Locking locking = Locking::Held;
    if (turns.NobodyQueued())
        locking = TryLock(fd);
    if (locking == Locking::Held) {
        Step(CommandStep::Held);
        turns.Queue(deadline);
        locking = LockBy(fd, deadline);
    }
    if (locking == Locking::Failed)
        ThrowOpenError(fileName);
    return locking == Locking::Locked;
}

void Turns::Queue(std::chrono::steady_clock::time_point deadline)
{
    if (folder_ >= 0 && !queued_)
        queued_ = LockBy(folder_, deadline) == Locking::Locked;
}

}  // namespace

ExclusiveFile::ExclusiveFile(const std::filesystem::path& fileName, Access access) : access_(access)
{
    Open(fileName);
}

void ExclusiveFile::Open(const std::filesystem::path& fileName)
{
    if (HasEmbeddedNul(fileName))
        ThrowOpenError(fileName);
    const auto deadline = std::chrono::steady_clock::now() + HoldPatience;
    // The first attempt does not wait, unless another opener is queued
    // already; the ones after it queue, then wait in the system until the
    // holder lets go, up to the deadline.
    Turns turns(fileName);
    bool wait = !turns.NobodyQueued();
    for (;;) {
        if (wait)
            turns.Queue(deadline);
        Description description;
        const int fd = OpenRegular(fileName, access_, description);
        Step(CommandStep::Locking);
        const Locking locking = wait ? LockBy(fd, deadline) : TryLock(fd);
        if (locking == Locking::Locked) {
            // The holder we waited for may have replaced the file under its
            // name (a compressed save): then the file we hold is the old,
            // nameless one, and the name is opened again.
            struct stat named;
            if (::stat(fileName.c_str(), &named) == 0 && named.st_dev == description.device &&
                named.st_ino == description.inode) {
                fd_ = fd;
                holds_ = true;
                ++heldHere;
                size_ = description.size;
                return;
            }
            ::close(fd);
            if (std::chrono::steady_clock::now() >= deadline)
                ThrowOpenError(fileName);
            Step(CommandStep::Renamed);
            wait = true;
            continue;
        }
        ::close(fd);
        if (locking == Locking::Failed || wait)
            ThrowOpenError(fileName);
        // Held by another opener: the name is opened again and the lock
        // waited for, so a file replaced meanwhile under the same name (as
        // an emulator or a second editor replaces a compressed state) is
        // the one we get.
        Step(CommandStep::Held);
        wait = true;
    }
}

ExclusiveFile::~ExclusiveFile()
{
    if (fd_ >= 0)
        ::close(fd_);  // closing also drops the lock
    if (holds_)
        --heldHere;
}

void ExclusiveFile::Release()
{
    ::flock(fd_, LOCK_UN);
    if (holds_)
        --heldHere;
    holds_ = false;
}

bool ExclusiveFile::Reacquire(const std::filesystem::path& fileName)
{
    if (!holds_) {
        if (!Lock(fd_, fileName))
            ThrowOpenError(fileName);
        holds_ = true;
        ++heldHere;
    }
    Description now;
    if (Describe(fd_, now))
        size_ = now.size;
    return IsNamedBy(fileName);
}

bool ExclusiveFile::IsNamedBy(const std::filesystem::path& fileName) const
{
    // stat opens nothing: a FIFO or a device swapped in is only looked at.
    struct stat named;
    if (HasEmbeddedNul(fileName) || ::stat(fileName.c_str(), &named) != 0)
        ThrowOpenError(fileName);
    if (!S_ISREG(named.st_mode))
        ThrowOpenError(fileName);
    Description ours;
    return Describe(fd_, ours) && ours.device == named.st_dev && ours.inode == named.st_ino;
}

void ExclusiveFile::Adopt(int newFile)
{
    ::close(fd_);
    fd_ = newFile;
    ::flock(fd_, LOCK_EX | LOCK_NB);  // a file nobody else has opened yet
    Description description;
    if (Describe(fd_, description))
        size_ = description.size;
}

std::int64_t ExclusiveFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count)
{
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return -1;
    ssize_t done;
    do
        done = ::pread(fd_, buffer, count, static_cast<off_t>(offset));
    while (done < 0 && errno == EINTR);
    return static_cast<std::int64_t>(done);
}

std::int64_t ExclusiveFile::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count)
{
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return -1;
    ssize_t done;
    do
        done = ::pwrite(fd_, buffer, count, static_cast<off_t>(offset));
    while (done < 0 && errno == EINTR);
    return static_cast<std::int64_t>(done);
}

#endif

}  // namespace SaveState::Detail

namespace SaveState {

void SetCommandStepHook(CommandStepHook hook)
{
    Detail::stepHook = hook;
}

void KeepFileSizeLimitAnError()
{
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace SaveState
