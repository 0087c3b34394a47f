#pragma once

// What the unpacked states of bsnes and ares share: "BST1", a char[16]
// version among the first fields, the cartridge RAM as the only field of
// variable length before the work RAM.

#include <algorithm>
#include <bit>
#include <optional>
#include <string_view>

#include "state/formats/Bytes.h"

namespace SaveState::Detail {

// Cartridge RAM sizes a state may hold: a power of two from 1 KiB to
// 128 KiB, as the cartridge header declares them.
inline constexpr std::size_t MinCartridgeRam = 0x400;
inline constexpr std::size_t MaxCartridgeRam = 0x20000;

// The text of the char[16] version at at: NUL-terminated, the rest of the
// field NUL too (the emulators clear it first); std::nullopt otherwise.
inline std::optional<std::string_view> BstVersion(ByteSpan state, std::size_t at)
{
    constexpr std::size_t VersionSize = 16;
    if (!Fits(state.size(), at, VersionSize))
        return std::nullopt;
    const ByteSpan field = state.subspan(at, VersionSize);
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    if (end == field.end() || !std::all_of(end, field.end(), [](std::uint8_t b) { return b == 0; }))
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(field.data()), static_cast<std::size_t>(end - field.begin()));
}

// The work RAM at base plus the cartridge RAM, whose size the state's length
// gives: after the work RAM come tail bytes of fixed size (a cartridge
// without coprocessor). std::nullopt when what is left for the cartridge
// RAM is no size a cartridge has.
inline std::optional<std::size_t> BstRamBySize(ByteSpan state, std::size_t base, std::size_t tail)
{
    const std::size_t fixed = base + WorkRamSize + tail;
    if (state.size() < fixed)
        return std::nullopt;
    const std::size_t cartridge = state.size() - fixed;
    if (cartridge < MinCartridgeRam || cartridge > MaxCartridgeRam || !std::has_single_bit(cartridge))
        return std::nullopt;
    return base + cartridge;
}

}  // namespace SaveState::Detail
