// bsnes-mercury, as RetroArch's core saves it bare (sfc/system/
// serialization.cpp): a 600-byte header, the signature "BST1", version 27,
// the ROM's SHA-256 in hex, a description and the profile, then the
// cartridge RAM and the rest at fixed sizes per profile. The core state's
// length tells the cartridge RAM's size.

#include <algorithm>
#include <array>

#include "state/formats/Bytes.h"
#include "state/formats/CoreStates.h"

namespace SaveState::Detail {

namespace {

constexpr std::size_t MercuryHeaderSize = 600;
constexpr std::uint32_t MercuryVersion = 27;
constexpr std::size_t MercuryHashAt = 8;
constexpr std::size_t MercuryProfileAt = 584;
constexpr std::size_t MercuryProfileSize = 16;
// Work RAM offset when the cartridge has no RAM.
constexpr std::size_t MercuryRamBase = 10915;

struct MercuryProfile {
    std::string_view name;
    std::size_t sizeWithoutSram;
};
constexpr std::array<MercuryProfile, 3> MercuryProfiles{{
    {"Accuracy", 289684},
    {"Balanced", 375848},
    {"Performance", 320941},
}};

bool IsHexDigit(std::uint8_t c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

class MercuryContainer final : public Container {
public:
    Emulator emulator() const override { return Emulator::RetroArch; }
    bool Claims(ByteSpan start) const override { return HasAt(start, 0, "BST1"); }

    std::optional<RamLocation> Locate(ByteSpan content, std::uint64_t, std::span<const Codec* const>) const override
    {
        return MercuryRam(content);
    }
};

}  // namespace

std::optional<RamLocation> MercuryRam(ByteSpan core)
{
    if (core.size() < MercuryHeaderSize || !HasAt(core, 0, "BST1") || Le32(core, 4) != MercuryVersion)
        return std::nullopt;
    for (std::size_t i = MercuryHashAt; i < MercuryHashAt + 64; ++i)
        if (!IsHexDigit(core[i]))
            return std::nullopt;
    const ByteSpan profileField = core.subspan(MercuryProfileAt, MercuryProfileSize);
    const auto end = std::find(profileField.begin(), profileField.end(), std::uint8_t{0});
    if (end == profileField.end())
        return std::nullopt;
    const std::string_view profile(reinterpret_cast<const char*>(profileField.data()),
                                   static_cast<std::size_t>(end - profileField.begin()));
    for (const MercuryProfile& known : MercuryProfiles) {
        if (known.name != profile)
            continue;
        if (core.size() < known.sizeWithoutSram)
            return std::nullopt;
        const std::size_t sram = core.size() - known.sizeWithoutSram;
        if ((sram & (sram - 1)) != 0)  // 0 or a power of two
            return std::nullopt;
        const std::size_t ram = MercuryRamBase + sram;
        if (!Fits(core.size(), ram, WorkRamSize))
            return std::nullopt;
        // The cartridge RAM follows the header.
        return RamLocation{Emulator::RetroArch, ram, WorkRamSize, MercuryHeaderSize, sram};
    }
    return std::nullopt;
}

const Container& BsnesMercury()
{
    static const MercuryContainer container;
    return container;
}

}  // namespace SaveState::Detail
