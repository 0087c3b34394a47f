#pragma once

// ZSNES's own facts, kept apart so that both the field layout (which needs
// the RAM's offset for the smallest usable state) and the ZSNES container
// read them from one place.

#include <cstddef>

namespace SaveState {

// A ZSNES state starts with "ZSNES Save State File"; the work RAM follows
// at 0xC13, as far as the file goes.
inline constexpr char ZsnesSignature[] = "ZSNES Save State File";
inline constexpr std::size_t ZsnesSignatureLength = sizeof ZsnesSignature - 1;
inline constexpr std::size_t ZsnesRamOffset = 0xC13;

}  // namespace SaveState
