#include "state/Replace.h"

// Windows: a state replaced through ReplaceFileW (see Replace.h). The POSIX
// replacement is state/Replace.cpp.
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "state/StreamErrors.h"

namespace SaveState::Detail {

namespace {

[[noreturn]] void ThrowWriteError()
{
    throw EWriteError("Stream write error");
}

// Whether the open file's content is exactly bytes now.
bool HoldsExactly(ExclusiveFile& file, const std::vector<std::uint8_t>& bytes)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Native(), &size) || static_cast<std::uint64_t>(size.QuadPart) != bytes.size())
        return false;
    std::vector<std::uint8_t> buffer(std::min<std::size_t>(bytes.size(), 1u << 20));
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t piece = std::min(buffer.size(), bytes.size() - at);
        if (ReadFully(file, at, buffer.data(), piece) != piece ||
            std::memcmp(buffer.data(), bytes.data() + at, piece) != 0)
            return false;
        at += piece;
    }
    return true;
}

// A name beside fileName that no file has yet, made by creating the file.
std::filesystem::path CreateBeside(const std::filesystem::path& fileName, const wchar_t* kind, HANDLE& handle)
{
    std::filesystem::path name;
    handle = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        name = fileName;
        name += L".kestrove-" + std::to_wstring(GetCurrentProcessId()) + L"-" + kind + std::to_wstring(attempt);
        handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    return name;
}

}  // namespace

// The new content in a complete, flushed file beside the old one; checked
// right before the swap as on POSIX (the content as it was read, the name
// still leading to the held file); then ReplaceFileW, which gives the new
// file the old one's attributes and ACLs and moves the old one to a backup
// name. The backup must be the held file with the content it was read with
// (another program may have written or renamed over it while the hold was
// let go for the swap); otherwise it goes back under the name.
void ReplaceUnchangedFile(ExclusiveFile& file, const std::filesystem::path& fileName,
                          const std::vector<std::uint8_t>& old, const std::vector<std::uint8_t>& encoded)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    const std::filesystem::path temporary = CreateBeside(fileName, L"new", handle);
    if (handle == INVALID_HANDLE_VALUE)
        ThrowWriteError();
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < encoded.size()) {
        DWORD done = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(encoded.size() - written, 1u << 20));
        ok = WriteFile(handle, encoded.data() + written, chunk, &done, nullptr) && done > 0;
        written += done;
    }
    ok = ok && FlushFileBuffers(handle);
    CloseHandle(handle);
    // The old file's attributes (hidden, system, archive, not indexed) on
    // the new one: ReplaceFileW gives them where the system implements it,
    // this wherever it does not (Wine).
    BY_HANDLE_FILE_INFORMATION info;
    constexpr DWORD Kept =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (ok && GetFileInformationByHandle(file.Native(), &info) && (info.dwFileAttributes & Kept) != 0)
        ok = SetFileAttributesW(temporary.c_str(), info.dwFileAttributes & Kept) != 0;
    if (!ok) {
        DeleteFileW(temporary.c_str());
        ThrowWriteError();
    }

    Step(CommandStep::Replace);
    if (!HoldsExactly(file, old)) {
        DeleteFileW(temporary.c_str());
        throw EChangedMeanwhile("The file " + MessageName(fileName) +
                                " was changed by another program during the save; nothing was written");
    }
    if (!file.IsNamedBy(fileName)) {
        DeleteFileW(temporary.c_str());
        throw EReplaced("The file " + MessageName(fileName) +
                        " was replaced by another file during the save; nothing was written into either");
    }
    // The backup's name is made (and left empty) so that no other file has
    // it; ReplaceFileW moves the old file over it.
    HANDLE backupHandle = INVALID_HANDLE_VALUE;
    const std::filesystem::path backup = CreateBeside(fileName, L"old", backupHandle);
    if (backupHandle == INVALID_HANDLE_VALUE) {
        DeleteFileW(temporary.c_str());
        ThrowWriteError();
    }
    CloseHandle(backupHandle);

    // The hold goes for the swap: ReplaceFileW opens the old file itself.
    file.Release();
    Step(CommandStep::Exchange);
    const bool swapped = ReplaceFileW(fileName.c_str(), temporary.c_str(), backup.c_str(),
                                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
    const DWORD error = swapped ? ERROR_SUCCESS : GetLastError();
    if (!swapped) {
        // Moved out but the new file not in (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2):
        // the old one goes back under the name.
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
            !MoveFileExW(backup.c_str(), fileName.c_str(), MOVEFILE_WRITE_THROUGH))
            throw EIncompleteWrite("Stream write error: the file " + MessageName(fileName) + " is now " +
                                   MessageName(backup));
        DeleteFileW(temporary.c_str());
        DeleteFileW(backup.c_str());
        file.Adopt(fileName);
        ThrowWriteError();
    }
    Step(CommandStep::Exchanged);
    // What went out must be the held file, unchanged.
    bool ours = file.IsNamedBy(backup);
    if (ours) {
        ExclusiveFile moved(backup, ExclusiveFile::Access::Read);
        ours = HoldsExactly(moved, old);
        if (!ours) {
            moved.Release();
            if (!MoveFileExW(backup.c_str(), fileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                throw EIncompleteWrite("Stream write error: the file " + MessageName(fileName) +
                                       " holds Kestrove's values; what was there is " + MessageName(backup));
            file.Adopt(fileName);
            throw EChangedMeanwhile("The file " + MessageName(fileName) +
                                    " was changed by another program during the save; nothing was written");
        }
    } else {
        if (!MoveFileExW(backup.c_str(), fileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            throw EIncompleteWrite("Stream write error: the file " + MessageName(fileName) +
                                   " holds Kestrove's values; what was there is " + MessageName(backup));
        file.Adopt(fileName);
        throw EReplaced("The file " + MessageName(fileName) +
                        " was replaced by another file during the save; nothing was written into either");
    }
    DeleteFileW(backup.c_str());
    file.Adopt(fileName);
}

}  // namespace SaveState::Detail

#endif
