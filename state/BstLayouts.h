#pragma once

// The unpacked states of bsnes v115 and later, and of ares: both start
// with "BST1" and keep the work RAM in the CPU's data, after the
// cartridge's RAM.
//
// bsnes (sfc/system/serialization.cpp): "BST1", u32 size (the whole
// state's), char[16] version ("115", "115.1"), char[512] description, two
// booleans, then random, cartridge and CPU data: the work RAM starts 644
// bytes in plus the cartridge RAM's size.
//
// ares (ares/sfc/system/serialization.cpp): "BST1", a boolean, char[16]
// version, char[512] description, from 127 on a boolean (the PPU kind),
// then random, cartridge, CPU: the work RAM starts 651 (652 from 127) bytes
// in plus the cartridge RAM's size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "state/Formats.h"

namespace SaveState::BstLayouts {

// The cartridge RAM Super Mario World declares (2 KiB): the only field of
// variable length before the work RAM.
inline constexpr std::size_t GameCartridgeRam = 0x800;

// Where the work RAM is in a bsnes or ares state; std::nullopt for
// anything else (bsnes-mercury's states included).
std::optional<RamLocation> FindWorkRam(std::span<const std::uint8_t> state);

}  // namespace SaveState::BstLayouts
