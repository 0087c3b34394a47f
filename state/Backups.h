#pragma once

// Copies of states as they were before Kestrove first wrote into them, in
// Kestrove's own data folder (never beside the state): one folder per state
// file, "<file name> <hash of its full path>", holding a "path.txt" naming
// the state and the copies as "<yyyy-MM-dd HH.mm.ss.zzz> <file name>" (local
// time; "-2", "-3" after the time for copies taken in the same millisecond).
// A file name too long for those names is shortened there, at a character
// boundary; the hash and the time keep the names apart.
//
// Nothing in the store is followed through a symbolic link: a link on the
// way to a copy (the "kestrove" or "backups" folder, the state's folder or
// any entry in it) is an error, and nothing outside the store is written;
// the bound passes over links elsewhere in the store. (The data folder
// itself may be reached through the user's own links.) On POSIX folders and
// files are made private to the user.
//
// Writers share the store; the bound is applied by one writer alone when no
// other is in the store, so it never takes a folder being filled.
//
// The store has a bound: the newest KeptBackups copies of each state; a
// state's folder whose newest copy is older than MaxAge goes; and while all
// copies together are larger than MaxTotalBytes, the oldest copies of the
// states written longest ago go first. The copy just written always stays.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace SaveState {

// A backup could not be made; what() is the whole message the user sees
// ("Δεν έγινε αντίγραφο ασφαλείας του αρχείου, και τίποτα δεν γράφτηκε σε
// αυτό: <reason>"). Nothing is written into the state then.
class EBackupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace Backups {

inline constexpr int KeptBackups = 10;
// A state not written for this long loses its copies and folder.
inline constexpr std::chrono::hours MaxAge{24 * 90};
// What all copies together may take before the oldest go.
inline constexpr std::uintmax_t MaxTotalBytes = std::uintmax_t{256} * 1024 * 1024;

// The root: $XDG_DATA_HOME/kestrove/backups, or ~/.local/share/kestrove/backups
// ($HOME) when XDG_DATA_HOME is unset or not an absolute path; on Windows
// %LOCALAPPDATA%\kestrove\backups. Throws EBackupError when there is no
// data folder.
std::filesystem::path Folder();

// The folder that holds stateFile's copies (whether it exists or not).
std::filesystem::path FolderOf(const std::filesystem::path& stateFile);

// Writes content as the newest copy of stateFile, complete and flushed to
// disk (file and folder) before it returns; keeps the newest KeptBackups of
// that state and applies the store's bound. Returns the copy's path. Throws
// EBackupError; then no copy and no part of one is left.
std::filesystem::path Write(const std::filesystem::path& stateFile, const std::vector<std::uint8_t>& content);

// For tests: the clock the copies are named by (nullptr: the system's).
using Clock = std::chrono::system_clock::time_point (*)();
void SetClockForTests(Clock clock);

}  // namespace Backups

}  // namespace SaveState
