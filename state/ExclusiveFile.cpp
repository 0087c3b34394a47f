#include "state/ExclusiveFile.h"

#include <chrono>
#include <string>
#include <thread>

#include "state/StreamErrors.h"

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace SaveState::Detail {

namespace {

// How long another opener may hold the file before the open fails, and the
// pause between two attempts.
constexpr auto HoldPatience = std::chrono::milliseconds(250);
constexpr auto RetryPause = std::chrono::milliseconds(5);

// The name as UTF-8 for a message: on POSIX the name's own bytes, on Windows
// its UTF-16 units converted (an unpaired surrogate becomes U+FFFD).
std::string MessageName(const std::filesystem::path& fileName)
{
#ifdef _WIN32
    const std::wstring& wide = fileName.native();
    if (wide.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                            nullptr);
    return utf8;
#else
    return fileName.native();
#endif
}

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

#ifdef _WIN32

ExclusiveFile::ExclusiveFile(const std::filesystem::path& fileName, Access access)
{
    if (fileName.empty() || HasEmbeddedNul(fileName))
        ThrowOpenError(fileName);
    const auto deadline = std::chrono::steady_clock::now() + HoldPatience;
    for (;;) {
        // Share mode 0: no other opener may have the file while we do.
        handle_ = CreateFileW(fileName.c_str(), access == Access::Write ? GENERIC_WRITE : GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE)
            break;
        const DWORD error = GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) ||
            std::chrono::steady_clock::now() >= deadline)
            ThrowOpenError(fileName);
        std::this_thread::sleep_for(RetryPause);
    }
    // Only a file on disk is a state file: not a console, a pipe or another
    // device, not a folder. A read-only file is never written, also where
    // the system would let a privileged user open it for writing.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle_) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle_, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (access == Access::Write && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)) {
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        ThrowOpenError(fileName);
    }
    size_ = (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

ExclusiveFile::~ExclusiveFile()
{
    CloseHandle(handle_);
}

namespace {

bool Seek(HANDLE handle, std::int32_t offset)
{
    if (offset < 0)
        return false;
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

long ExclusiveFile::ReadAt(std::int32_t offset, void* buffer, unsigned count)
{
    DWORD done = 0;
    if (!Seek(handle_, offset) || !ReadFile(handle_, buffer, count, &done, nullptr))
        return -1;
    return static_cast<long>(done);
}

long ExclusiveFile::WriteAt(std::int32_t offset, const void* buffer, unsigned count)
{
    DWORD done = 0;
    if (!Seek(handle_, offset) || !WriteFile(handle_, buffer, count, &done, nullptr))
        return -1;
    return static_cast<long>(done);
}

#else

namespace {

// The type, permission bits and length of an open file. statx asks only for
// these, which spares the file system the rest of a full fstat (measurably
// cheaper after a write); systems without statx get fstat.
bool Describe(int fd, mode_t& mode, std::uintmax_t& size)
{
#ifdef STATX_TYPE
    constexpr unsigned Wanted = STATX_TYPE | STATX_MODE | STATX_SIZE;
    struct statx extended;
    const int described = ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, Wanted, &extended);
    if (described == 0 && (extended.stx_mask & Wanted) == Wanted) {
        mode = extended.stx_mode;
        size = extended.stx_size;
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
    mode = status.st_mode;
    size = static_cast<std::uintmax_t>(status.st_size);
    return true;
}

// Opens and checks one time. Returns the descriptor, or -1 when another
// opener holds the file (worth another attempt); throws for anything else.
int OpenOnce(const std::filesystem::path& fileName, ExclusiveFile::Access access, std::uintmax_t& size)
{
    // O_NONBLOCK: a FIFO without a partner or a slow device cannot make the
    // open wait. It changes nothing for a regular file.
    const int flags = (access == ExclusiveFile::Access::Write ? O_WRONLY : O_RDONLY) | O_NONBLOCK | O_CLOEXEC |
                      O_NOCTTY;
    int fd;
    do
        fd = ::open(fileName.c_str(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        ThrowOpenError(fileName);

    std::uintmax_t length = 0;
    mode_t mode = 0;
    if (!Describe(fd, mode, length) || !S_ISREG(mode) ||
        // No write bit at all: read-only for everyone, root included.
        (access == ExclusiveFile::Access::Write && (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)) {
        ::close(fd);
        ThrowOpenError(fileName);
    }

    int locked;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        if (!held)
            ThrowOpenError(fileName);
        return -1;
    }
    size = length;
    return fd;
}

}  // namespace

ExclusiveFile::ExclusiveFile(const std::filesystem::path& fileName, Access access)
{
    if (HasEmbeddedNul(fileName))
        ThrowOpenError(fileName);
    fd_ = OpenOnce(fileName, access, size_);
    if (fd_ >= 0)
        return;
    // Held by another opener: try again for a while. Each attempt opens
    // afresh, so a file replaced meanwhile under the same name is the one we
    // get.
    const auto deadline = std::chrono::steady_clock::now() + HoldPatience;
    do {
        if (std::chrono::steady_clock::now() >= deadline)
            ThrowOpenError(fileName);
        std::this_thread::sleep_for(RetryPause);
    } while ((fd_ = OpenOnce(fileName, access, size_)) < 0);
}

ExclusiveFile::~ExclusiveFile()
{
    ::close(fd_);  // closing also drops the lock
}

long ExclusiveFile::ReadAt(std::int32_t offset, void* buffer, unsigned count)
{
    if (offset < 0)
        return -1;
    ssize_t done;
    do
        done = ::pread(fd_, buffer, count, offset);
    while (done < 0 && errno == EINTR);
    return static_cast<long>(done);
}

long ExclusiveFile::WriteAt(std::int32_t offset, const void* buffer, unsigned count)
{
    if (offset < 0)
        return -1;
    ssize_t done;
    do
        done = ::pwrite(fd_, buffer, count, offset);
    while (done < 0 && errno == EINTR);
    return static_cast<long>(done);
}

#endif

}  // namespace SaveState::Detail
