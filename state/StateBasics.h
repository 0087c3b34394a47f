#pragma once

// What every part of the state layer speaks of: bytes, the emulators
// Kestrove knows, and a file that is no state of theirs. (Formats.h and
// BatterySave.h both use them, neither including the other's header.)

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace SaveState {

using ByteSpan = std::span<const std::uint8_t>;
using ByteVector = std::vector<std::uint8_t>;

enum class Emulator { Zsnes, Snes9x, RetroArch, Mednafen, Bsnes, Higan, Ares, Mesen };

// Content that is not a state Kestrove knows, or a damaged one (truncated,
// corrupt compressed data, lengths pointing past the end, too large when
// decoded). what() is a short English reason, for tests and logs; the
// editor shows its own text for it.
class EStateFormat : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace SaveState
