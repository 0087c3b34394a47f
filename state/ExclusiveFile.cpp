#include "state/ExclusiveFile.h"

#include <algorithm>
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
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace SaveState::Detail {

namespace {

// How long another opener may hold the file before the open fails (longer
// than the slowest save of the largest state Kestrove accepts, so that a
// second editor waits for the first one's save), and the pause between two
// attempts.
constexpr auto HoldPatience = std::chrono::milliseconds(3000);
constexpr auto RetryPause = std::chrono::milliseconds(5);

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

// Takes the exclusive lock, waiting up to HoldPatience for another holder.
// False when it is still held then; throws for any other failure.
bool Lock(int fd, const std::filesystem::path& fileName)
{
    const auto deadline = std::chrono::steady_clock::now() + HoldPatience;
    for (;;) {
        int locked;
        do
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked == 0)
            return true;
        if (errno != EWOULDBLOCK)
            ThrowOpenError(fileName);
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        Step(CommandStep::Held);
        std::this_thread::sleep_for(RetryPause);
    }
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
    for (;;) {
        Description description;
        const int fd = OpenRegular(fileName, access_, description);
        Step(CommandStep::Locking);
        int locked;
        do
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked == 0) {
            // The holder we waited for may have replaced the file under its
            // name (a compressed save): then the file we hold is the old,
            // nameless one, and the name is opened again.
            struct stat named;
            if (::stat(fileName.c_str(), &named) == 0 && named.st_dev == description.device &&
                named.st_ino == description.inode) {
                fd_ = fd;
                size_ = description.size;
                return;
            }
            ::close(fd);
            if (std::chrono::steady_clock::now() >= deadline)
                ThrowOpenError(fileName);
            Step(CommandStep::Renamed);
            continue;
        }
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        if (!held || std::chrono::steady_clock::now() >= deadline)
            ThrowOpenError(fileName);
        // Held by another opener: try again for a while. Each attempt opens
        // afresh, so a file replaced meanwhile under the same name (as an
        // emulator or a second editor replaces a compressed state) is the
        // one we get.
        Step(CommandStep::Held);
        std::this_thread::sleep_for(RetryPause);
    }
}

ExclusiveFile::~ExclusiveFile()
{
    if (fd_ >= 0)
        ::close(fd_);  // closing also drops the lock
}

void ExclusiveFile::Release()
{
    ::flock(fd_, LOCK_UN);
}

bool ExclusiveFile::Reacquire(const std::filesystem::path& fileName)
{
    if (!Lock(fd_, fileName))
        ThrowOpenError(fileName);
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
