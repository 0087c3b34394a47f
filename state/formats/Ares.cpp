// ares (ares/sfc/system/serialization.cpp): "BST1", a boolean, char[16]
// version, char[512] description, from 127 on a boolean (the PPU kind),
// then the random generator (ares/ares/random.hpp: u32 entropy, u64 state,
// u64 increment), the cartridge RAM (ares/sfc/cartridge/serialization.cpp:
// its bytes alone, the battery RAM; at 553, 554 from 127) and the CPU
// (ares/sfc/cpu/serialization.cpp: the 65816's 48 bytes of registers, the
// thread's u64 frequency, scalar and clock, the 26-byte PPU counter): the
// work RAM 651 bytes in (652 from 127) plus the cartridge RAM. The
// cartridge RAM's size is stored nowhere. For 126 it is what the state's
// length leaves beside the fields of fixed size (a state of 126 is 265,948
// bytes plus the cartridge RAM). For the later layouts, whose tail after
// the work RAM is not pinned, it is the one size that puts the CPU
// thread's frequency (ares/ares/scheduler/thread.cpp: the clock rate
// rounded to the hertz, 21,477,273 NTSC or 21,281,370 PAL) 48 bytes after
// the cartridge RAM, in a synchronised state (unsynchronised ones carry the
// threads' stacks). Uncompressed, written in place. ares loads only states
// of its own version, so the version text is never changed.

#include <array>

#include "state/formats/BstHeader.h"

namespace SaveState::Detail {

namespace {

constexpr std::size_t VersionAt = 5;
// Between the cartridge RAM and the work RAM: the CPU's registers and timing.
constexpr std::size_t CpuBeforeWorkRam = 98;

struct Layout {
    std::string_view version;
    // The work RAM's offset without cartridge RAM.
    std::size_t ramBase;
    // Bytes after the work RAM; std::nullopt: not pinned, the cartridge
    // RAM's size is found by the CPU thread's frequency.
    std::optional<std::size_t> tail;
};

constexpr std::size_t RegistersSize = 48;
constexpr std::uint64_t NtscFrequency = 21477273;
constexpr std::uint64_t PalFrequency = 21281370;

// The cartridge RAM's size (none, or 1 to 128 KiB) that puts the CPU
// thread's frequency after the registers that follow it; std::nullopt when
// no size does, or more than one.
std::optional<std::size_t> CartridgeRamByFrequency(ByteSpan state, std::size_t cartridgeAt)
{
    std::optional<std::size_t> found;
    for (std::size_t size = 0; size <= MaxCartridgeRam; size = size == 0 ? MinCartridgeRam : size * 2) {
        const std::size_t at = cartridgeAt + size + RegistersSize;
        if (!Fits(state.size(), at, 8))
            break;
        const std::uint64_t frequency = Le64(state, at);
        if (frequency != NtscFrequency && frequency != PalFrequency)
            continue;
        if (found)
            return std::nullopt;
        found = size;
    }
    return found;
}
// 126 writes "125".
constexpr std::array<Layout, 10> Layouts{{
    {"125", 651, 134225},
    {"127", 652, std::nullopt},
    {"128", 652, std::nullopt},
    {"129", 652, std::nullopt},
    {"130", 652, std::nullopt},
    {"131", 652, std::nullopt},
    {"v131", 652, std::nullopt},
    {"v143.1", 652, std::nullopt},
    {"v144", 652, std::nullopt},
    {"v146", 652, std::nullopt},
}};

class AresContainer final : public Container {
public:
    Emulator emulator() const override { return Emulator::Ares; }
    bool Claims(ByteSpan start) const override { return HasAt(start, 0, "BST1"); }

    std::optional<RamLocation> Locate(ByteSpan content, std::uint64_t, std::span<const Codec* const>) const override
    {
        if (content.size() < 5 || content[4] > 1)
            return std::nullopt;
        const std::optional<std::string_view> version = BstVersion(content, VersionAt);
        if (!version)
            return std::nullopt;
        for (const Layout& layout : Layouts) {
            if (layout.version != *version)
                continue;
            const std::size_t cartridgeAt = layout.ramBase - CpuBeforeWorkRam;
            std::optional<std::size_t> ram;
            if (layout.tail) {
                ram = BstRamBySize(content, layout.ramBase, *layout.tail);
            } else if (content[4] == 1) {
                if (const std::optional<std::size_t> size = CartridgeRamByFrequency(content, cartridgeAt))
                    ram = layout.ramBase + *size;
            }
            if (!ram || !Fits(content.size(), *ram, WorkRamSize))
                return std::nullopt;
            const std::size_t cartridgeRam = *ram - layout.ramBase;
            return RamLocation{Emulator::Ares, *ram, WorkRamSize, cartridgeAt, cartridgeRam};
        }
        return std::nullopt;
    }
};

}  // namespace

const Container& Ares()
{
    static const AresContainer container;
    return container;
}

}  // namespace SaveState::Detail
