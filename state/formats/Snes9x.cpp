// Snes9x (snapshot.cpp): "#!s9xsnp:" and the version in four digits, a line
// feed, then blocks: a three-letter name, ':', the length in six digits (or,
// above 999,999, "--" and the length as 32 bits big-endian), ':', the data.
// The work RAM is the "RAM" block's data; the cartridge's battery RAM is the
// "SRA" block's (the emulator's whole SRAM buffer, the cartridge's bytes
// first).

#include <algorithm>

#include "state/formats/Bytes.h"
#include "state/formats/CoreStates.h"

namespace SaveState::Detail {

namespace {

constexpr std::string_view Snes9xMagic = "#!s9xsnp:";
constexpr std::size_t Snes9xHeaderSize = 14;
constexpr std::size_t Snes9xBlockHeaderSize = 11;
constexpr int Snes9xNewestVersion = 12;

class Snes9xContainer final : public Container {
public:
    Emulator emulator() const override { return Emulator::Snes9x; }
    bool Claims(ByteSpan start) const override { return HasAt(start, 0, Snes9xMagic); }

    std::optional<RamLocation> Locate(ByteSpan content, std::uint64_t, std::span<const Codec* const>) const override
    {
        std::optional<RamLocation> ram = Snes9xStreamRam(content);
        if (ram)
            ram->emulator = Emulator::Snes9x;
        return ram;
    }
};

}  // namespace

std::optional<RamLocation> Snes9xStreamRam(ByteSpan stream)
{
    if (stream.size() < Snes9xHeaderSize || !HasAt(stream, 0, Snes9xMagic) || stream[13] != '\n')
        return std::nullopt;
    int version = 0;
    for (std::size_t i = 9; i < 13; ++i) {
        if (!IsDigit(stream[i]))
            return std::nullopt;
        version = version * 10 + (stream[i] - '0');
    }
    if (version < 1 || version > Snes9xNewestVersion)
        return std::nullopt;

    // Every block is walked to the end of the stream, so that a stream cut
    // short after its RAM block is refused too. What follows the last block
    // may only be zeros: a core's state buffer can be larger than its stream.
    std::optional<std::size_t> ram;
    std::size_t batteryOffset = 0;
    std::size_t batteryLength = 0;
    const auto found = [&]() -> std::optional<RamLocation> {
        if (!ram)
            return std::nullopt;
        return RamLocation{Emulator::Snes9x, *ram, WorkRamSize, batteryOffset, batteryLength};
    };
    std::size_t at = Snes9xHeaderSize;
    const auto onlyZerosFrom = [&stream](std::size_t from) {
        return std::all_of(stream.begin() + static_cast<std::ptrdiff_t>(from), stream.end(),
                           [](std::uint8_t byte) { return byte == 0; });
    };
    while (at < stream.size()) {
        if (!Fits(stream.size(), at, Snes9xBlockHeaderSize))
            return onlyZerosFrom(at) ? found() : std::nullopt;
        const ByteSpan head = stream.subspan(at, Snes9xBlockHeaderSize);
        if (ram && head[0] == 0)
            return onlyZerosFrom(at) ? found() : std::nullopt;
        for (std::size_t i = 0; i < 3; ++i)
            if (!(IsDigit(head[i]) || (head[i] >= 'A' && head[i] <= 'Z')))
                return std::nullopt;
        if (head[3] != ':' || head[10] != ':')
            return std::nullopt;
        std::uint32_t length = 0;
        if (head[4] == '-') {
            if (head[5] != '-')
                return std::nullopt;
            length = Be32(head, 6);
        } else {
            for (std::size_t i = 4; i < 10; ++i) {
                if (!IsDigit(head[i]))
                    return std::nullopt;
                length = length * 10 + (head[i] - '0');
            }
        }
        if (length == 0 || !Fits(stream.size(), at + Snes9xBlockHeaderSize, length))
            return std::nullopt;
        if (HasAt(head, 0, "RAM")) {
            if (length != WorkRamSize || ram)
                return std::nullopt;
            ram = at + Snes9xBlockHeaderSize;
        }
        if (HasAt(head, 0, "SRA")) {
            batteryOffset = at + Snes9xBlockHeaderSize;
            batteryLength = length;
        }
        at += Snes9xBlockHeaderSize + length;
    }
    return found();
}

const Container& Snes9x()
{
    static const Snes9xContainer container;
    return container;
}

// Snes9x writes the ROM's name first of all blocks (snapshot.cpp,
// S9xFreezeToStream: the NAM block, the name and its NUL).
std::string Snes9xRomName(ByteSpan stream)
{
    constexpr std::size_t at = Snes9xHeaderSize;
    if (!HasAt(stream, 0, Snes9xMagic) || !Fits(stream.size(), at, Snes9xBlockHeaderSize) ||
        !HasAt(stream, at, "NAM:") || stream[at + 10] != ':')
        return {};
    std::size_t length = 0;
    for (std::size_t i = at + 4; i < at + 10; ++i) {
        if (!IsDigit(stream[i]))
            return {};
        length = length * 10 + (stream[i] - '0');
    }
    const std::size_t data = at + Snes9xBlockHeaderSize;
    if (!Fits(stream.size(), data, length))
        return {};
    const ByteSpan name = stream.subspan(data, length);
    const auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
    return std::string(name.begin(), end);
}

}  // namespace SaveState::Detail
