#pragma once

// Zstandard frames, for RetroArch's RZIP version 2 (one frame a chunk).
// Built without libzstd (the Windows build: Debian ships no MinGW
// libzstd), Available() is false and both calls throw EStateFormat.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace SaveState::Zstd {

bool Available();

// Appends what the one frame that is the whole of frame decodes to; at
// most limit bytes, more is refused as tooLarge. Throws EStateFormat for a
// damaged frame, bytes after it, or input that is not exactly one frame.
void DecodeFrame(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& out, std::size_t limit,
                 const char* tooLarge);

// Appends one frame holding data, at the given level, to out.
void AppendFrame(std::span<const std::uint8_t> data, int level, std::vector<std::uint8_t>& out);

}  // namespace SaveState::Zstd
