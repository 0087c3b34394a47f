// ZSNES: a plain file that starts with its signature, the work RAM at 0xC13
// as far as the file goes. Recognised from its first bytes, never read
// whole: its bytes are read and written where they are.

#include <algorithm>

#include "state/SaveStateLayout.h"
#include "state/formats/Bytes.h"

namespace SaveState::Detail {

namespace {

class ZsnesContainer final : public Container {
public:
    Emulator emulator() const override { return Emulator::Zsnes; }
    std::size_t HeadSize() const override { return ZsnesSignatureLength; }

    bool Claims(ByteSpan start) const override
    {
        return HasAt(start, 0, std::string_view(ZsnesSignature, ZsnesSignatureLength));
    }

    // Long enough to hold every byte the editor reads or writes.
    std::optional<RamLocation> Locate(ByteSpan, std::uint64_t size, std::span<const Codec* const>) const override
    {
        if (size < MinimumSize)
            return std::nullopt;
        return RamLocation{Emulator::Zsnes, ZsnesRamOffset,
                           static_cast<std::size_t>(std::min<std::uint64_t>(size - ZsnesRamOffset, WorkRamSize))};
    }
};

}  // namespace

const Container& Zsnes()
{
    static const ZsnesContainer container;
    return container;
}

}  // namespace SaveState::Detail
