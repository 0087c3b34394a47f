// ares (ares/sfc/system/serialization.cpp): "BST1", a boolean, char[16]
// version, char[512] description, from 127 on a boolean (the PPU kind),
// then the random generator (ares/ares/random.hpp: u32 entropy, u64 state,
// u64 increment), the cartridge RAM (ares/sfc/cartridge/serialization.cpp:
// its bytes alone, the battery RAM; at 553, 554 from 127) and the CPU
// (ares/sfc/cpu/serialization.cpp): the work RAM 651 bytes in (652 from
// 127) plus the cartridge RAM. The
// cartridge RAM's size is stored nowhere: it is what the state's length
// leaves beside the fields of fixed size, known for 126 (a state of 126 is
// 265,948 bytes plus the cartridge RAM). The later layouts are refused until
// the size of what follows their work RAM is known. Uncompressed, written
// in place. ares loads only states of its own version, so the version text
// is never changed.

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
    // Bytes after the work RAM; std::nullopt: not known, refused.
    std::optional<std::size_t> tail;
};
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
            if (!layout.tail)
                return std::nullopt;
            const std::optional<std::size_t> ram = BstRamBySize(content, layout.ramBase, *layout.tail);
            if (!ram)
                return std::nullopt;
            const std::size_t cartridgeRam = *ram - layout.ramBase;
            return RamLocation{Emulator::Ares, *ram, WorkRamSize, layout.ramBase - CpuBeforeWorkRam, cartridgeRam};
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
