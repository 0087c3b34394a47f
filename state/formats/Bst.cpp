// bsnes (v115 and later) keeps a state as a .bst (target-bsnes/program/
// states.cpp): three little-endian 32-bit words (the signature 0x5A220000,
// the coded state's length, the coded preview's length, 0 when there is
// none), the state run-length coded in bytes (nall/encode/rle.hpp, runs of
// 4 and more), then the preview (256 x 240 RGB555) coded in 16-bit units.
// Loose in a game folder's bsnes/states/, or an entry of a .bsz.
//
// Coded again, the state gets the emulator's own run-length coding; the
// preview is kept byte for byte.

#include "state/formats/Bytes.h"
#include "state/formats/Rle.h"

namespace SaveState::Detail {

namespace {

constexpr std::uint32_t BstSignature = 0x5A220000;
constexpr std::size_t BstHeaderSize = 12;
constexpr std::size_t StateUnit = 1;
constexpr std::size_t StateMinRun = 4;

struct BstParts {
    ByteSpan state;
    ByteSpan preview;
};

BstParts SplitBst(ByteSpan raw)
{
    if (raw.size() < BstHeaderSize || Le32(raw, 0) != BstSignature)
        throw EStateFormat("bsnes state header cut short");
    const std::uint64_t stateLength = Le32(raw, 4);
    const std::uint64_t previewLength = Le32(raw, 8);
    if (BstHeaderSize + stateLength + previewLength != raw.size())
        throw EStateFormat("bsnes state lengths do not match the file");
    return {raw.subspan(BstHeaderSize, stateLength), raw.subspan(BstHeaderSize + stateLength)};
}

class BstCodec final : public Codec {
public:
    Compression compression() const override { return Compression::Bst; }
    bool Detect(ByteSpan raw) const override { return raw.size() >= 4 && Le32(raw, 0) == BstSignature; }
    // A file of its own, or an entry of a .bsz.
    bool Outermost() const override { return false; }

    ByteVector Decode(ByteSpan raw, std::size_t, std::size_t limit) const override
    {
        return Rle::Decode(SplitBst(raw).state, StateUnit, StateMinRun, limit);
    }

    ByteVector Encode(ByteSpan raw, std::size_t, ByteSpan decoded) const override
    {
        const BstParts original = SplitBst(raw);
        const ByteVector coded = Rle::Encode(decoded, StateUnit, StateMinRun);
        if (coded.size() + original.preview.size() > MaxFileSize)
            throw EStateFormat("state too large");
        ByteVector out;
        out.reserve(BstHeaderSize + coded.size() + original.preview.size());
        PutLe32(out, BstSignature);
        PutLe32(out, static_cast<std::uint32_t>(coded.size()));
        PutLe32(out, static_cast<std::uint32_t>(original.preview.size()));
        out.insert(out.end(), coded.begin(), coded.end());
        out.insert(out.end(), original.preview.begin(), original.preview.end());
        return out;
    }
};

}  // namespace

const Codec& Bst()
{
    static const BstCodec codec;
    return codec;
}

}  // namespace SaveState::Detail
