// bsnes v115 and later, unpacked (sfc/system/serialization.cpp): "BST1",
// u32 size (the whole state's), char[16] version ("115", then "115.1"),
// char[512] description, two booleans, then random, cartridge and CPU data
// (sfc/cpu/serialization.cpp): the work RAM 644 bytes in plus the
// cartridge RAM. Inside a .bst, or bare in RetroArch's container (the
// bsnes core).

#include <array>

#include "state/formats/BstHeader.h"
#include "state/formats/CoreStates.h"

namespace SaveState::Detail {

namespace {

constexpr std::size_t VersionAt = 8;
constexpr std::size_t RamBase = 644;
constexpr std::array<std::string_view, 2> Versions{"115", "115.1"};

class BsnesContainer final : public Container {
public:
    Emulator emulator() const override { return Emulator::Bsnes; }
    bool Claims(ByteSpan start) const override { return HasAt(start, 0, "BST1"); }

    std::optional<RamLocation> Locate(ByteSpan content, std::uint64_t, std::span<const Codec* const>) const override
    {
        const std::optional<std::size_t> ram = BsnesCoreRam(content);
        if (!ram)
            return std::nullopt;
        return RamLocation{Emulator::Bsnes, *ram, WorkRamSize};
    }
};

}  // namespace

std::optional<std::size_t> BsnesCoreRam(ByteSpan state)
{
    if (state.size() < 8 || !HasAt(state, 0, "BST1") || Le32(state, 4) != state.size())
        return std::nullopt;
    const std::optional<std::string_view> version = BstVersion(state, VersionAt);
    if (!version || std::find(Versions.begin(), Versions.end(), *version) == Versions.end())
        return std::nullopt;
    return BstRamAt(state, RamBase);
}

const Container& Bsnes()
{
    static const BsnesContainer container;
    return container;
}

}  // namespace SaveState::Detail
