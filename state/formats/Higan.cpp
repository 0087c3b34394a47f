// higan (higan/sfc/system/serialization.cpp), a game folder's
// State/Slot 1.bst ... Slot 5.bst (higan-ui/emulator/states.cpp),
// uncompressed: "BST1", u32 size (the whole state's), a boolean
// (synchronised: 1 for the slots), char[16] version ("115",
// higan/higan/information.hpp), char[512] description, the random
// generator (higan/higan/random.hpp: u32 entropy, u64 state, u64
// increment), the cartridge RAM at 557 (higan/sfc/cartridge/
// serialization.cpp: its bytes alone, the battery RAM), then the CPU
// (higan/sfc/cpu/serialization.cpp): the 65816's registers (48 bytes), the
// thread's frequency, scalar and clock (higan/higan/scheduler/thread.cpp),
// the PPU counter (26 bytes), the work RAM.
//
// The thread's numbers are nall's uintmax: 16 bytes each where the
// compiler has 128-bit integers (GCC, Clang on x86-64), 8 where it has not
// (MSVC). The frequency is the CPU clock rounded (Colorburst x 6 for NTSC,
// x 4.8 for PAL), so the layout and the cartridge RAM's size are found by
// content: the frequency 48 bytes after the cartridge RAM, followed by its
// upper zero half (16 bytes) or by the scalar, (2^63 - 1) / frequency (8
// bytes). Exactly one layout and size must fit. Written in place.

#include <array>

#include "state/formats/BstHeader.h"

namespace SaveState::Detail {

namespace {

constexpr std::size_t VersionAt = 9;
constexpr std::string_view Version = "115";
constexpr std::size_t CartridgeRamAt = 557;
constexpr std::size_t RegistersSize = 48;
constexpr std::size_t CounterSize = 26;
constexpr std::array<std::uint64_t, 2> CpuFrequencies{21477273, 21281370};

// Whether the CPU thread's frequency lies where the cartridge RAM's size
// and the thread numbers' width (unit bytes) put it.
bool LayoutFits(ByteSpan state, std::size_t cartridge, std::size_t unit)
{
    const std::size_t at = CartridgeRamAt + cartridge + RegistersSize;
    if (!Fits(state.size(), at, 16))
        return false;
    const std::uint64_t frequency = Le64(state, at);
    if (std::find(CpuFrequencies.begin(), CpuFrequencies.end(), frequency) == CpuFrequencies.end())
        return false;
    const std::uint64_t next = Le64(state, at + 8);
    return unit == 16 ? next == 0 : next == (~std::uint64_t{0} >> 1) / frequency;
}

class HiganContainer final : public Container {
public:
    Emulator emulator() const override { return Emulator::Higan; }
    bool Claims(ByteSpan start) const override { return HasAt(start, 0, "BST1"); }

    std::optional<RamLocation> Locate(ByteSpan content, std::uint64_t, std::span<const Codec* const>) const override
    {
        if (content.size() < VersionAt || Le32(content, 4) != content.size() || content[8] != 1)
            return std::nullopt;
        const std::optional<std::string_view> version = BstVersion(content, VersionAt);
        if (!version || *version != Version)
            return std::nullopt;
        std::optional<RamLocation> found;
        for (const std::size_t unit : {std::size_t{16}, std::size_t{8}}) {
            for (std::size_t size = 0; size <= MaxCartridgeRam; size = size == 0 ? MinCartridgeRam : size * 2) {
                if (!LayoutFits(content, size, unit))
                    continue;
                if (found)
                    return std::nullopt;  // two layouts fit: neither is trusted
                const std::size_t ram = CartridgeRamAt + size + RegistersSize + 3 * unit + CounterSize;
                found = RamLocation{Emulator::Higan, ram, WorkRamSize, CartridgeRamAt, size};
            }
        }
        if (!found || !Fits(content.size(), found->ramOffset, WorkRamSize))
            return std::nullopt;
        return found;
    }
};

}  // namespace

const Container& Higan()
{
    static const HiganContainer container;
    return container;
}

}  // namespace SaveState::Detail
