// RetroArch 1.9+ (tasks/task_save.c): "RASTATE", version 1, then blocks of
// a four-byte tag, the length as 32 bits little-endian and the data padded
// to 8 bytes; "MEM " holds the core's state, "END " closes. The core state
// is Snes9x's stream, bsnes' (target-libretro/libretro.cpp) or
// bsnes-mercury's.

#include "state/formats/Bytes.h"
#include "state/formats/CoreStates.h"

namespace SaveState::Detail {

namespace {

// Each core's reading checks its own signature first.
std::optional<RamLocation> CoreStateRam(ByteSpan core)
{
    if (std::optional<RamLocation> ram = Snes9xStreamRam(core))
        return ram;
    if (std::optional<RamLocation> ram = BsnesCoreRam(core))
        return ram;
    return MercuryRam(core);
}

class RastateContainer final : public Container {
public:
    Emulator emulator() const override { return Emulator::RetroArch; }
    bool Claims(ByteSpan start) const override { return HasAt(start, 0, "RASTATE"); }

    std::optional<RamLocation> Locate(ByteSpan content, std::uint64_t, std::span<const Codec* const>) const override
    {
        if (content.size() < 8 || content[7] != 1)
            return std::nullopt;
        std::size_t at = 8;
        while (Fits(content.size(), at, 8)) {
            const std::uint32_t length = Le32(content, at + 4);
            const std::size_t data = at + 8;
            if (!Fits(content.size(), data, length))
                return std::nullopt;
            if (HasAt(content, at, "MEM ")) {
                const std::optional<RamLocation> core = CoreStateRam(content.subspan(data, length));
                if (!core)
                    return std::nullopt;
                return RamLocation{Emulator::RetroArch, data + core->ramOffset, WorkRamSize, data + core->batteryOffset,
                                   core->batteryLength};
            }
            if (HasAt(content, at, "END "))
                return std::nullopt;
            at = data + ((static_cast<std::size_t>(length) + 7) & ~std::size_t{7});
        }
        return std::nullopt;
    }
};

}  // namespace

const Container& Rastate()
{
    static const RastateContainer container;
    return container;
}

}  // namespace SaveState::Detail
