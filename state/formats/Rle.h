#pragma once

// bsnes' run-length code for states and their previews: a 64-bit
// little-endian count of unpacked bytes, then packets. A packet byte b
// below 128 is followed by b + 1 literal units; 128 or more by one unit
// that repeats (b & 127) + minRun times. Units are unitSize bytes,
// little-endian; the state uses 1-byte units (minRun 4), the preview
// 16-bit units (minRun 2).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace SaveState::Rle {

// The unpacked bytes. Throws EStateFormat when the stated size is above
// maxSize or is no whole number of units, when a packet runs past it, when
// the packets end early, or when bytes follow the last packet.
std::vector<std::uint8_t> Decode(std::span<const std::uint8_t> coded, std::size_t unitSize, std::size_t minRun,
                                 std::size_t maxSize);

// Coded as bsnes codes it: runs of at least minRun equal units (at most
// 127 + minRun a packet) as repeats, the units between as literals of at
// most 128. data's size must be a whole number of units.
std::vector<std::uint8_t> Encode(std::span<const std::uint8_t> data, std::size_t unitSize, std::size_t minRun);

}  // namespace SaveState::Rle
