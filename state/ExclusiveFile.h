#pragma once

// The one way the state routines open a file: an existing regular file (or a
// link to one), opened by its exact name without waiting on it, held
// exclusively until the object goes, closed on every path. What the name
// leads to is known to be a regular file before it is opened for reading or
// writing: a FIFO, a socket or a device is never opened.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "state/CommandStep.h"

namespace SaveState::Detail {

// Runs the test seam's hook, if any.
void Step(CommandStep step, int index = 0);

class ExclusiveFile {
public:
    enum class Access { Read, Write, ReadWrite };

    // Throws EFOpenError ("Cannot open file <name>") when the file cannot be
    // opened: missing, not a regular file, no permission, read-only when
    // Access::Write is asked for, or still held by another opener after
    // about 3 s of waiting (POSIX: waiting in the system for the lock, and
    // taking turns with other Kestrove openers, so that a holder that lets
    // go within that time hands the file to the one waiting; Windows: tried
    // again every 5 ms). A file that another holder replaced under its name
    // while we waited is left for the one the name leads to now.
    ExclusiveFile(const std::filesystem::path& fileName, Access access);
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // Length of the file when it was opened (or last reacquired).
    std::uintmax_t Size() const { return size_; }

    // Lets other openers at the file for a while (a question to the user)
    // while this object keeps to the same file where the system allows
    // (POSIX: the descriptor stays open, only the lock goes; Windows: the
    // handle is closed and the file's identity kept).
    void Release();
    // Holds the file again, waiting for another holder as an open does.
    // False when fileName no longer leads to the file this object opened
    // (it was renamed over or a link was swapped); throws EFOpenError when
    // it leads to no regular file, or the file cannot be held.
    bool Reacquire(const std::filesystem::path& fileName);
    // Whether fileName leads to this same file now (no open of it).
    bool IsNamedBy(const std::filesystem::path& fileName) const;

    // Transfers up to count bytes at offset; returns how many were
    // transferred, or -1 on failure.
    std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count);
    std::int64_t WriteAt(std::uint64_t offset, const void* buffer, std::size_t count);

    // The system's own handle of the open file: on Windows its HANDLE
    // (void*, so that no header includes <windows.h>), on POSIX its
    // descriptor.
#ifdef _WIN32
    using NativeHandle = void*;
    NativeHandle Native() const
    {
        return handle_;
    }
#else
    using NativeHandle = int;
    NativeHandle Native() const
    {
        return fd_;
    }
#endif

    // After a new file replaced this one under its name: this object works
    // on the new one from now on. POSIX: newFile is the new file's open
    // descriptor (taken over and held); Windows: the new file is opened by
    // fileName.
#ifdef _WIN32
    void Adopt(const std::filesystem::path& fileName);
#else
    void Adopt(int newFile);
#endif

private:
    void Open(const std::filesystem::path& fileName);
#ifdef _WIN32
    // INVALID_HANDLE_VALUE (all bits set) while no file is open.
    NativeHandle handle_ = reinterpret_cast<NativeHandle>(~std::uintptr_t{0});
    // Volume serial number and file index: the file's identity.
    unsigned long volume_ = 0, indexHigh_ = 0, indexLow_ = 0;
#else
    int fd_ = -1;
    // Whether this object holds the lock now (counted for the turns among
    // openers).
    bool holds_ = false;
#endif
    Access access_ = Access::Read;
    std::uintmax_t size_ = 0;
};

// Reads count bytes at offset, as many as there are (fewer only at the
// end). Throws EReadError ("Stream read error") when a read fails.
std::size_t ReadFully(ExclusiveFile& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t count);

// The name as UTF-8 for a message.
std::string MessageName(const std::filesystem::path& fileName);

// Throws EFOpenError for fileName.
[[noreturn]] void ThrowOpenError(const std::filesystem::path& fileName);

}  // namespace SaveState::Detail
