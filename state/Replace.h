#pragma once

// POSIX: puts new content into a state file that is held open, so that
// nothing another program did to the file or its name is lost or
// overwritten.
//
// The new content goes into a complete, flushed file beside the old one,
// given everything the old one has (owner, group, permission bits, extended
// attributes and with them the ACLs, file flags), and the two are exchanged
// in one step (renameat2 RENAME_EXCHANGE) relative to the folder opened
// once; what was swapped out must be the held file with the content it was
// read with, or the exchange is undone. Where the new file cannot have all
// of that (another owner, several hard links, a folder that allows no
// rename), the new content is written into the same file instead, with the
// old bytes put back on any failure.
#ifndef _WIN32

#include <cstdint>
#include <filesystem>
#include <vector>

#include "state/ExclusiveFile.h"

namespace SaveState::Detail {

// Whether the open file's content is exactly `bytes` now.
bool HoldsExactly(int fd, const std::vector<std::uint8_t>& bytes);

// Whether fileName leads to the open file now (false also when it leads
// nowhere).
bool StillNamedBy(int fd, const std::filesystem::path& fileName);

// Replaces the content of `file` (under fileName), which was `old` when it
// was read, with `content`; from then on `file` works on the file that
// holds it. Throws SaveState::EChangedMeanwhile when the content is no
// longer `old`, SaveState::EReplaced when the name no longer leads to the
// held file (nothing written in either case), EWriteError when nothing was
// changed, SaveState::EIncompleteWrite when the old bytes could not all be
// put back.
void ReplaceContent(ExclusiveFile& file, const std::filesystem::path& fileName, const std::vector<std::uint8_t>& old,
                    const std::vector<std::uint8_t>& content);

}  // namespace SaveState::Detail

#endif
