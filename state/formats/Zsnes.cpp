// ZSNES: a plain file that starts with its signature, the work RAM at 0xC13
// as far as the file goes. Recognised from its first bytes, never read
// whole: its bytes are read and written where they are.
//
// The battery RAM (ZSNES 1.43 and later, zstate.c copy_state_data): after
// the header "ZSNES Save State File V143\x1a\x8f" (28 bytes) come the 65816
// (36 bytes, the sound CPU's switch spcon at 7 of them), the timers and
// PPU (3,027), the work RAM and the video RAM (196,608), when spcon is set
// the sound CPU (PHspcsave, 65,856 bytes: cpu/spc700.asm), the DSP
// (PHdspsave, 1,068: cpu/dspproc.asm) and its registers (256), then the
// chips' blocks (none for a cartridge without coprocessor), 220 bytes more
// (copy_extra_data), the battery RAM (ramsize bytes), and, when ZSNES was
// set to, a 64 x 56 picture of 16-bit pixels (7,168 bytes). The battery
// RAM's size is what the file's length leaves; older states (V0.6) and
// lengths no cartridge RAM fits keep their battery RAM unknown.

#include <algorithm>
#include <bit>

#include "state/SaveStateLayout.h"
#include "state/formats/Bytes.h"
#include "state/formats/Zsnes.h"

namespace SaveState::Detail {

namespace {

constexpr std::string_view CurrentHeader("ZSNES Save State File V143\x1a\x8f", 28);
constexpr std::size_t SoundSwitchAt = 28 + 7;
constexpr std::size_t BatteryWithoutSound = 28 + 36 + 3027 + 196608 + 220;
constexpr std::size_t SoundSize = 65856 + 1068 + 256;
constexpr std::size_t PictureSize = 64 * 56 * 2;
constexpr std::size_t MinBattery = 0x400;
constexpr std::size_t MaxBattery = 0x20000;

bool BatterySize(std::uint64_t size)
{
    return size >= MinBattery && size <= MaxBattery && std::has_single_bit(size);
}

// The battery RAM's place in a current state of size bytes whose start is
// head; batteryLength 0 when it is not known.
void FindBattery(ByteSpan head, std::uint64_t size, RamLocation& location)
{
    if (head.size() <= SoundSwitchAt || !HasAt(head, 0, CurrentHeader))
        return;
    const std::size_t at = BatteryWithoutSound + (head[SoundSwitchAt] != 0 ? SoundSize : 0);
    if (size <= at)
        return;
    const std::uint64_t left = size - at;
    const bool bare = BatterySize(left);
    const bool withPicture = left > PictureSize && BatterySize(left - PictureSize);
    if (bare == withPicture)  // neither, or both (1 KiB and a picture, or 8 KiB)
        return;
    location.batteryOffset = at;
    location.batteryLength = static_cast<std::size_t>(bare ? left : left - PictureSize);
}

class ZsnesContainer final : public Container {
public:
    Emulator emulator() const override { return Emulator::Zsnes; }
    // The signature, and the header up to the sound CPU's switch.
    std::size_t HeadSize() const override { return SoundSwitchAt + 1; }

    bool Claims(ByteSpan start) const override
    {
        return HasAt(start, 0, std::string_view(ZsnesSignature, ZsnesSignatureLength));
    }

    // Long enough to hold every byte the editor reads or writes.
    std::optional<RamLocation> Locate(ByteSpan head, std::uint64_t size, std::span<const Codec* const>) const override
    {
        if (size < MinimumSize)
            return std::nullopt;
        RamLocation location{Emulator::Zsnes, ZsnesRamOffset,
                             static_cast<std::size_t>(std::min<std::uint64_t>(size - ZsnesRamOffset, WorkRamSize))};
        FindBattery(head, size, location);
        return location;
    }
};

}  // namespace

const Container& Zsnes()
{
    static const ZsnesContainer container;
    return container;
}

}  // namespace SaveState::Detail
