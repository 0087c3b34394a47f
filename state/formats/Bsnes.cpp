// bsnes v115 and later, unpacked (sfc/system/serialization.cpp): "BST1",
// u32 size (the whole state's), char[16] version ("115", then "115.1"),
// char[512] description, two booleans (synchronised, fast PPU), then the
// random generator (emulator/random.hpp: u32 entropy, u64 state, u64
// increment), the cartridge RAM (sfc/cartridge/serialization.cpp: its bytes
// alone, the battery RAM of a cartridge without coprocessor), then the CPU
// (sfc/cpu/serialization.cpp): the 65816's registers (48 bytes), the
// thread's u32 frequency and i64 clock, the PPU counter (26 bytes), the
// work RAM. So the cartridge RAM starts at 558 and the work RAM at 644 plus
// its size. Inside a .bst, or bare in RetroArch's container (the bsnes
// core).
//
// The size of the cartridge RAM is stored nowhere, and what follows the
// work RAM depends on the PPU chosen and the controllers, so it is found by
// content: the CPU thread's frequency sits 48 bytes after the cartridge
// RAM, and it is the NTSC or PAL clock (sfc/system/system.cpp, truncated to
// u32). Exactly one of the sizes a cartridge can have must put it there.

#include <array>

#include "state/formats/BstHeader.h"
#include "state/formats/CoreStates.h"

namespace SaveState::Detail {

namespace {

constexpr std::size_t VersionAt = 8;
constexpr std::array<std::string_view, 2> Versions{"115", "115.1"};
constexpr std::size_t CartridgeRamAt = 558;
// From the cartridge RAM's end: the CPU thread's frequency, the work RAM.
constexpr std::size_t FrequencyAfter = 48;
constexpr std::size_t WorkRamAfter = 86;
// Colorburst x 6 (NTSC) and x 4.8 (PAL).
constexpr std::array<std::uint32_t, 2> CpuFrequencies{21477272, 21281370};

bool CpuFrequencyAt(ByteSpan state, std::size_t at)
{
    if (!Fits(state.size(), at, 4))
        return false;
    const std::uint32_t frequency = Le32(state, at);
    return std::find(CpuFrequencies.begin(), CpuFrequencies.end(), frequency) != CpuFrequencies.end();
}

class BsnesContainer final : public Container {
public:
    Emulator emulator() const override { return Emulator::Bsnes; }
    bool Claims(ByteSpan start) const override { return HasAt(start, 0, "BST1"); }

    std::optional<RamLocation> Locate(ByteSpan content, std::uint64_t, std::span<const Codec* const>) const override
    {
        std::optional<RamLocation> ram = BsnesCoreRam(content);
        if (ram)
            ram->emulator = Emulator::Bsnes;
        return ram;
    }
};

}  // namespace

std::optional<RamLocation> BsnesCoreRam(ByteSpan state)
{
    if (state.size() < 8 || !HasAt(state, 0, "BST1") || Le32(state, 4) != state.size())
        return std::nullopt;
    const std::optional<std::string_view> version = BstVersion(state, VersionAt);
    if (!version || std::find(Versions.begin(), Versions.end(), *version) == Versions.end())
        return std::nullopt;
    // No cartridge RAM, or a power of two from 1 KiB to 128 KiB.
    std::optional<std::size_t> found;
    for (std::size_t size = 0; size <= MaxCartridgeRam; size = size == 0 ? MinCartridgeRam : size * 2) {
        if (!CpuFrequencyAt(state, CartridgeRamAt + size + FrequencyAfter))
            continue;
        if (found)
            return std::nullopt;  // two sizes fit: neither is trusted
        found = size;
    }
    if (!found)
        return std::nullopt;
    const std::size_t ram = CartridgeRamAt + *found + WorkRamAfter;
    if (!Fits(state.size(), ram, WorkRamSize))
        return std::nullopt;
    return RamLocation{Emulator::Bsnes, ram, WorkRamSize, CartridgeRamAt, *found};
}

const Container& Bsnes()
{
    static const BsnesContainer container;
    return container;
}

}  // namespace SaveState::Detail
