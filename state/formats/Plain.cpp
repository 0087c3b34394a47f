// No coding: the file is the state.

#include "state/Formats.h"

namespace SaveState::Detail {

namespace {

class PlainCodec final : public Codec {
public:
    Compression compression() const override { return Compression::None; }
    // Accepts every input, an empty one included, so a match says nothing about the content.
    bool Detect(ByteSpan) const override { return true; }
    bool IsPlain() const override { return true; }

    ByteVector Decode(ByteSpan raw, std::size_t, std::size_t limit) const override
    {
        // Checked before the copy is made; a file of exactly limit bytes still passes.
        if (raw.size() > limit)
            throw EStateFormat("state too large");
        return {raw.begin(), raw.end()};
    }

    // The original file is ignored: there is no header or setting to carry over from it.
    ByteVector Encode(ByteSpan, std::size_t, ByteSpan decoded) const override
    {
        return {decoded.begin(), decoded.end()};
    }
};

}  // namespace

const Codec& Plain()
{
    static const PlainCodec codec;
    return codec;
}

}  // namespace SaveState::Detail
