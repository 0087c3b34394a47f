#pragma once

// Puts new content into a state file that is held open, so that nothing
// another program did to the file or its name is lost or overwritten. One
// declaration, one source per system: state/Replace.cpp (POSIX) and
// state/ReplaceWindows.cpp (Windows).
//
// POSIX: the new content goes into a complete, flushed file beside the old
// one, given everything the old one has (owner, group, permission bits,
// extended attributes and with them the ACLs, file flags), and the two are
// exchanged in one step (renameat2 RENAME_EXCHANGE) relative to the folder
// opened once; what was swapped out must be the held file with the content
// it was read with, or the exchange is undone. Where the new file cannot
// have all of that (another owner, several hard links, a folder that allows
// no rename), the new content is written into the same file instead, with
// the old bytes put back on any failure.
//
// Windows: the new content goes into a complete, flushed file beside the old
// one, which ReplaceFileW puts under the name (giving it the old one's
// attributes and ACLs) while it moves the old one to a name of its own. What
// was moved out must be the held file with the content it was read with, or
// it goes back under the name.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "state/ExclusiveFile.h"

namespace SaveState::Detail {

// Replaces the content of `file` (under fileName), which was `old` when it
// was read, with `content`, provided the file is unchanged: still `old` and
// still under the name, checked right before the replacement. From then on
// `file` works on the file that holds the new content. Throws
// SaveState::EChangedMeanwhile when the content is no longer `old`,
// SaveState::EReplaced when the name no longer leads to the held file
// (nothing written in either case), EWriteError when nothing was changed,
// SaveState::EIncompleteWrite when the old bytes could not all be put back
// (the message names where they are).
void ReplaceUnchangedFile(ExclusiveFile& file, const std::filesystem::path& fileName,
                          const std::vector<std::uint8_t>& old, const std::vector<std::uint8_t>& content);

#ifndef _WIN32
// Whether the open file's content is exactly `bytes` now.
bool HoldsExactly(int fd, const std::vector<std::uint8_t>& bytes);

// Whether fileName leads to the open file now (false also when it leads
// nowhere).
bool StillNamedBy(int fd, const std::filesystem::path& fileName);
#endif

}  // namespace SaveState::Detail
