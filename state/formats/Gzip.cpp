// gzip (RFC 1952), as Snes9x and Mednafen write their states with gzwrite.

#include <array>

#include "state/formats/Bytes.h"
#include "state/formats/Zlib.h"

namespace SaveState::Detail {

namespace {

constexpr std::array<std::uint8_t, 2> GzipMagic{0x1F, 0x8B};

class GzipCodec final : public Codec {
public:
    Compression compression() const override { return Compression::Gzip; }

    bool Detect(ByteSpan raw) const override
    {
        return raw.size() >= GzipMagic.size() && raw[0] == GzipMagic[0] && raw[1] == GzipMagic[1];
    }

    ByteVector Decode(ByteSpan raw, std::size_t, std::size_t limit) const override
    {
        ByteVector out;
        // The last member's trailer ends with its decoded length (modulo
        // 2^32): the whole state's, when there is one member.
        if (raw.size() >= 4)
            out.reserve(DecodedCapacity(Le32(raw, raw.size() - 4), raw.size(), limit));
        Inflater inflater(15 + 16);
        std::size_t at = 0;
        // gzread, which Snes9x and Mednafen read their states with, reads
        // members one after the other: a file of several members is one
        // state, and the limit holds for all of them together. Anything else
        // after a member is refused.
        for (;;) {
            at += inflater.Decode(raw.subspan(at), out, limit - out.size(), "decoded state too large");
            if (at == raw.size())
                return out;
            if (!Detect(raw.subspan(at)))
                throw EStateFormat("data after the end of the gzip stream");
            inflater.Reset();
        }
    }

    // One member; about the original file's size, which an edit of a few
    // bytes hardly changes.
    ByteVector Encode(ByteSpan raw, std::size_t, ByteSpan decoded) const override
    {
        return Deflate(decoded, 15 + 16, raw.size());
    }
};

}  // namespace

const Codec& Gzip()
{
    static const GzipCodec codec;
    return codec;
}

}  // namespace SaveState::Detail
