// Mednafen (state.cpp): a 32-byte header ("MDFNSVST", time, version, the
// state's total length, the preview's width and height), the preview (3
// bytes a pixel), then sections of a 32-byte name and a 32-bit length, each
// holding variables: a name length byte, the name, a 32-bit length, data.
// All numbers little-endian. The snes_faust core keeps the work RAM as
// "WRAM" in section "SNES"; the snes core (bsnes v0.059) its own state as
// "OmniCat" in section "DATA". The cartridge's battery RAM: snes_faust's
// "&CartRAM[0]" in section "CART" (after "SNES"); inside OmniCat, after the
// work RAM, the video RAM, OAM, CG RAM and the sound CPU's RAM, the rest of
// OmniCat having a fixed length.

#include <algorithm>
#include <utility>

#include "state/formats/Bytes.h"

namespace SaveState::Detail {

namespace {

constexpr std::size_t MednafenHeaderSize = 32;
constexpr std::size_t MednafenSectionHeaderSize = 36;
// bsnes v0.059 starts its own state with 524 bytes (signature, version,
// CRC32, description) before the work RAM.
constexpr std::size_t OmniCatRamAt = 524;
constexpr std::size_t OmniCatBatteryAt = 263724;
constexpr std::size_t OmniCatWithoutBattery = 299051;

// The variable name within section data; its data as an offset and length.
std::optional<std::pair<std::size_t, std::uint32_t>> MednafenVariable(ByteSpan section, std::string_view name)
{
    std::size_t at = 0;
    while (at < section.size()) {
        const std::size_t nameLength = section[at];
        if (!Fits(section.size(), at + 1, nameLength + 4))
            return std::nullopt;
        const std::string_view found(reinterpret_cast<const char*>(section.data() + at + 1), nameLength);
        const std::uint32_t length = Le32(section, at + 1 + nameLength);
        const std::size_t data = at + 1 + nameLength + 4;
        if (!Fits(section.size(), data, length))
            return std::nullopt;
        if (found == name)
            return std::make_pair(data, length);
        at = data + length;
    }
    return std::nullopt;
}

std::optional<RamLocation> MednafenRam(ByteSpan content)
{
    if (content.size() < MednafenHeaderSize)
        return std::nullopt;
    const std::uint32_t version = Le32(content, 16);
    const std::uint32_t total = Le32(content, 20) & 0x7FFFFFFF;
    const std::uint64_t preview = std::uint64_t{Le32(content, 24)} * Le32(content, 28) * 3;
    if (version < 0x900 || total > content.size() || total < MednafenHeaderSize || preview > total - MednafenHeaderSize)
        return std::nullopt;
    const ByteSpan state = content.first(total);
    std::size_t at = MednafenHeaderSize + static_cast<std::size_t>(preview);
    // The work RAM; then, for snes_faust, the cartridge RAM where its section
    // comes. A damaged section after the work RAM's leaves the battery RAM
    // unknown.
    std::optional<RamLocation> ram;
    while (at < state.size()) {
        if (!Fits(state.size(), at, MednafenSectionHeaderSize))
            return ram;
        const ByteSpan nameField = state.subspan(at, 32);
        const auto nameEnd = std::find(nameField.begin(), nameField.end(), std::uint8_t{0});
        const std::string_view name(reinterpret_cast<const char*>(nameField.data()),
                                    static_cast<std::size_t>(nameEnd - nameField.begin()));
        const std::uint32_t length = Le32(state, at + 32);
        const std::size_t data = at + MednafenSectionHeaderSize;
        if (!Fits(state.size(), data, length))
            return ram;
        const ByteSpan section = state.subspan(data, length);
        if (name == "SNES" && !ram) {
            const auto wram = MednafenVariable(section, "WRAM");
            if (!wram || wram->second != WorkRamSize)
                return std::nullopt;
            ram = RamLocation{Emulator::Mednafen, data + wram->first, WorkRamSize};
        }
        if (name == "CART" && ram) {
            if (const auto battery = MednafenVariable(section, "&CartRAM[0]")) {
                ram->batteryOffset = data + battery->first;
                ram->batteryLength = battery->second;
            }
            return ram;
        }
        if (name == "DATA" && !ram) {
            const auto omniCat = MednafenVariable(section, "OmniCat");
            if (!omniCat || omniCat->second < OmniCatRamAt + WorkRamSize || !HasAt(section, omniCat->first, "BST1"))
                return std::nullopt;
            ram = RamLocation{Emulator::Mednafen, data + omniCat->first + OmniCatRamAt, WorkRamSize};
            if (omniCat->second >= OmniCatWithoutBattery) {
                ram->batteryOffset = data + omniCat->first + OmniCatBatteryAt;
                ram->batteryLength = omniCat->second - OmniCatWithoutBattery;
            }
            return ram;
        }
        at = data + length;
    }
    return ram;
}

class MednafenContainer final : public Container {
public:
    Emulator emulator() const override { return Emulator::Mednafen; }
    bool Claims(ByteSpan start) const override { return HasAt(start, 0, "MDFNSVST"); }

    std::optional<RamLocation> Locate(ByteSpan content, std::uint64_t, std::span<const Codec* const>) const override
    {
        return MednafenRam(content);
    }
};

}  // namespace

const Container& Mednafen()
{
    static const MednafenContainer container;
    return container;
}

}  // namespace SaveState::Detail
