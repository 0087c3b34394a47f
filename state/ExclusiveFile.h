#pragma once

// The one way the state routines open a file: an existing regular file (or a
// link to one), opened by its exact name without waiting on it, held
// exclusively until the object goes, closed on every path.

#include <cstdint>
#include <filesystem>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace SaveState::Detail {

class ExclusiveFile {
public:
    enum class Access { Read, Write };

    // Throws EFOpenError ("Cannot open file <name>") when the file cannot be
    // opened: missing, not a regular file, no permission, read-only when
    // Access::Write is asked for, or still held by another opener after
    // about 250 ms of retrying.
    ExclusiveFile(const std::filesystem::path& fileName, Access access);
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // Length of the file when it was opened.
    std::uintmax_t Size() const { return size_; }

    // Transfers up to count bytes at offset; returns how many were
    // transferred, or -1 on failure (a negative offset fails).
    long ReadAt(std::int32_t offset, void* buffer, unsigned count);
    long WriteAt(std::int32_t offset, const void* buffer, unsigned count);

private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
    std::uintmax_t size_ = 0;
};

// Throws EFOpenError for fileName.
[[noreturn]] void ThrowOpenError(const std::filesystem::path& fileName);

}  // namespace SaveState::Detail
