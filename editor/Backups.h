#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

// A backup could not be made; what() says why. Nothing is written into the
// state then.
class EBackupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Copies of states as they were before Kestrove first wrote into them, in
// Kestrove's own data folder (never beside the state): one folder per state
// file, "<file name> <hash of its full path>", holding the copies as
// "<yyyy-MM-dd HH.mm.ss.zzz> <file name>" and a "path.txt" naming the
// original. The newest KeptBackups of each state are kept.
namespace Backups {

inline constexpr int KeptBackups = 10;

// <data folder>/kestrove/backups: ~/.local/share/kestrove/backups on Linux
// (XDG_DATA_HOME when set).
std::filesystem::path Folder();

// Writes content as the newest copy of stateFile, complete and flushed to
// disk before it returns, and removes the state's copies beyond the newest
// KeptBackups. Returns the copy's path (as text: a state's name that is no
// valid text names its copy with U+FFFD). Throws EBackupError.
QString Write(const std::filesystem::path& stateFile, const std::vector<std::uint8_t>& content);

}  // namespace Backups
