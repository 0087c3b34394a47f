#pragma once

// The core states RetroArch's container holds, also found bare: where their
// work RAM and the cartridge's battery RAM lie, or std::nullopt. The
// emulator is left to the caller.

#include <cstddef>
#include <optional>
#include <string>

#include "state/Formats.h"

namespace SaveState::Detail {

// Snes9x's stream ("#!s9xsnp:"): the RAM block's data; the battery RAM is
// the SRA block's.
std::optional<RamLocation> Snes9xStreamRam(ByteSpan stream);
// bsnes-mercury's state ("BST1", version 27).
std::optional<RamLocation> MercuryRam(ByteSpan core);
// bsnes' own state ("BST1", its size, version "115" or "115.1"): the
// RetroArch core's and the standalone emulator's; the battery RAM is the
// cartridge RAM.
std::optional<RamLocation> BsnesCoreRam(ByteSpan state);

// The ROM's file name a Snes9x stream records in its first block, "NAM"
// (as Snes9x wrote it: often a whole path), up to its terminating NUL;
// empty when the stream starts with no such block.
std::string Snes9xRomName(ByteSpan stream);

}  // namespace SaveState::Detail
