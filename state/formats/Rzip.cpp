// RetroArch's RZIP, versions 1 and 2 (libretro-common/streams/rzip_stream.c):
// "#RZIPv\x01#", the chunk size (32 bits), the total decoded size (64 bits),
// then per chunk its length (32 bits) and an independent zlib stream. All
// numbers little-endian.

#include <algorithm>
#include <optional>

#include "state/formats/Bytes.h"
#include "state/formats/Zlib.h"
#include "state/formats/Zstd.h"

namespace SaveState::Detail {

namespace {

constexpr std::string_view RzipMagic{"#RZIPv\x01#", 8};
// Version 2 (RetroArch's development source, libretro-common/streams/
// rzip_stream.c at libretro/RetroArch f0c0dea7): the same framing, one
// Zstandard frame a chunk, level 3.
constexpr std::string_view Rzip2Magic{"#RZIPv\x02#", 8};
constexpr int ZstdLevel = 3;

bool IsRzip2(ByteSpan raw)
{
    return HasAt(raw, 0, Rzip2Magic) && Zstd::Available();
}
constexpr std::size_t RzipHeaderSize = 20;

struct RzipHeader {
    std::uint32_t chunkSize;
    std::uint64_t totalSize;
    bool zstd;
};

RzipHeader ReadRzipHeader(ByteSpan raw)
{
    if (raw.size() < RzipHeaderSize || !(HasAt(raw, 0, RzipMagic) || IsRzip2(raw)))
        throw EStateFormat("RZIP header cut short");
    const RzipHeader header{Le32(raw, 8), Le64(raw, 12), IsRzip2(raw)};
    if (header.chunkSize == 0 || header.totalSize == 0)
        throw EStateFormat("RZIP header with a size of zero");
    return header;
}

class RzipCodec final : public Codec {
public:
    Compression compression() const override { return Compression::Rzip; }

    bool Detect(ByteSpan raw) const override { return HasAt(raw, 0, RzipMagic) || IsRzip2(raw); }

    ByteVector Decode(ByteSpan raw, std::size_t, std::size_t limit) const override
    {
        const RzipHeader header = ReadRzipHeader(raw);
        // The total is only a claim: it refuses a bomb early, and room is
        // reserved for it only as far as the chunks could expand; the chunks
        // are decoded and counted, none beyond the total.
        if (header.totalSize > limit)
            throw EStateFormat("decoded state too large");
        ByteVector out;
        out.reserve(DecodedCapacity(header.totalSize, raw.size(), limit));
        Inflater inflater(15);
        std::size_t at = RzipHeaderSize;
        while (out.size() < header.totalSize) {
            if (raw.size() - at < 4)
                throw EStateFormat("RZIP chunk header cut short");
            const std::uint32_t length = Le32(raw, at);
            at += 4;
            if (length == 0 || length > raw.size() - at)
                throw EStateFormat("RZIP chunk length past the end");
            const std::size_t before = out.size();
            const std::size_t chunkLimit = std::min<std::uint64_t>(header.chunkSize, header.totalSize - before);
            if (header.zstd) {
                Zstd::DecodeFrame(raw.subspan(at, length), out, chunkLimit, "RZIP chunk larger than stated");
            } else {
                const std::size_t used =
                    inflater.Decode(raw.subspan(at, length), out, chunkLimit, "RZIP chunk larger than stated");
                if (used != length)
                    throw EStateFormat("data after the end of an RZIP chunk");
            }
            if (out.size() == before)
                throw EStateFormat("empty RZIP chunk");
            at += length;
            inflater.Reset();
        }
        if (at != raw.size())
            throw EStateFormat("data after the last RZIP chunk");
        return out;
    }

    // The original's chunk size; each chunk about its share of the
    // original file.
    ByteVector Encode(ByteSpan raw, std::size_t, ByteSpan decoded) const override
    {
        // Chunks smaller than RetroArch's own (a crafted file's, down to one
        // byte) are written back at its size: every chunk costs a stream of
        // its own, which for tiny chunks is many times the state.
        const RzipHeader original = ReadRzipHeader(raw);
        const std::uint32_t chunkSize = std::max<std::uint32_t>(original.chunkSize, 131072);
        if (decoded.empty())
            throw EStateFormat("RZIP cannot hold an empty state");
        const std::size_t expectedSize = raw.size();
        const std::string_view magic = original.zstd ? Rzip2Magic : RzipMagic;
        ByteVector out(magic.begin(), magic.end());
        out.reserve(expectedSize + expectedSize / 8 + 4096);
        PutLe32(out, chunkSize);
        PutLe64(out, decoded.size());
        // One compressor for every chunk, each chunk coded straight after
        // its length, which is filled in once known.
        std::optional<Deflater> deflater;
        if (!original.zstd)
            deflater.emplace(15);
        for (std::size_t at = 0; at < decoded.size(); at += chunkSize) {
            const ByteSpan piece = decoded.subspan(at, std::min<std::size_t>(chunkSize, decoded.size() - at));
            const std::size_t lengthAt = out.size();
            PutLe32(out, 0);
            if (original.zstd) {
                Zstd::AppendFrame(piece, ZstdLevel, out);
            } else {
                const std::size_t expected =
                    static_cast<std::size_t>(static_cast<double>(expectedSize) * piece.size() / decoded.size());
                deflater->Append(piece, out, expected);
            }
            const auto length = static_cast<std::uint32_t>(out.size() - lengthAt - 4);
            for (std::size_t i = 0; i < 4; ++i)
                out[lengthAt + i] = static_cast<std::uint8_t>(length >> (8 * i));
        }
        return out;
    }
};

}  // namespace

const Codec& Rzip()
{
    static const RzipCodec codec;
    return codec;
}

}  // namespace SaveState::Detail
