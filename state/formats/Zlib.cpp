#include "state/formats/Zlib.h"

#include <algorithm>
#include <array>

namespace SaveState::Detail {

Inflater::Inflater(int windowBits)
{
    if (inflateInit2(&stream_, windowBits) != Z_OK)
        throw EStateFormat("cannot start the decompressor");
}

Inflater::~Inflater()
{
    inflateEnd(&stream_);
}

void Inflater::Reset()
{
    if (inflateReset(&stream_) != Z_OK)
        throw EStateFormat("cannot restart the decompressor");
}

std::size_t Inflater::Decode(ByteSpan input, ByteVector& out, std::size_t limit, const char* tooLarge)
{
    std::array<std::uint8_t, 64 * 1024> buffer;
    const std::size_t startSize = out.size();
    std::size_t offered = 0;  // input handed to zlib so far
    stream_.avail_in = 0;
    for (;;) {
        if (stream_.avail_in == 0 && offered < input.size()) {
            const std::size_t piece = std::min<std::size_t>(input.size() - offered, 1u << 30);
            stream_.next_in = const_cast<Bytef*>(input.data() + offered);
            stream_.avail_in = static_cast<uInt>(piece);
            offered += piece;
        }
        stream_.next_out = buffer.data();
        stream_.avail_out = static_cast<uInt>(buffer.size());
        const int result = inflate(&stream_, Z_NO_FLUSH);
        const std::size_t produced = buffer.size() - stream_.avail_out;
        if (produced > limit - (out.size() - startSize))
            throw EStateFormat(tooLarge);
        out.insert(out.end(), buffer.data(), buffer.data() + produced);
        if (result == Z_STREAM_END)
            return offered - stream_.avail_in;
        // With room for output, no progress means the input ran out.
        if (result == Z_BUF_ERROR)
            throw EStateFormat("compressed data ends early");
        if (result != Z_OK)
            throw EStateFormat("corrupt compressed data");
    }
}

FillResult Inflater::Fill(ByteSpan input, std::span<std::uint8_t> out)
{
    Reset();
    stream_.next_in = const_cast<Bytef*>(input.data());
    stream_.avail_in = static_cast<uInt>(input.size());
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream_, Z_FINISH);
    if (result != Z_STREAM_END)
        return FillResult::Damaged;
    return stream_.avail_in == 0 && stream_.avail_out == 0 ? FillResult::Whole : FillResult::SizesDiffer;
}

// Deflate's greatest expansion (zlib's "1032:1"): no stream of n bytes
// decodes to more than n times this.
constexpr std::size_t MaxInflateRatio = 1032;

std::size_t DecodedCapacity(std::uint64_t claimed, std::size_t compressedSize, std::size_t limit)
{
    const std::uint64_t possible = static_cast<std::uint64_t>(compressedSize) * MaxInflateRatio;
    return static_cast<std::size_t>(std::min<std::uint64_t>({claimed, possible, limit}));
}

Deflater::Deflater(int windowBits, int level)
{
    if (deflateInit2(&stream_, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EStateFormat("cannot start the compressor");
}

Deflater::~Deflater()
{
    deflateEnd(&stream_);
}

// The output starts a little above expected and grows only if needed:
// deflateBound, the worst case, is the whole input and more, and zeroing
// that much in fresh pages for a state that compresses many times over
// costs a save more than its file's whole replacement.
void Deflater::Append(ByteSpan input, ByteVector& out, std::size_t expected)
{
    if (deflateReset(&stream_) != Z_OK)
        throw EStateFormat("cannot restart the compressor");
    const std::size_t start = out.size();
    const std::size_t bound = deflateBound(&stream_, static_cast<uLong>(input.size()));
    out.resize(start + std::min(bound, expected + expected / 8 + 4096));
    stream_.next_in = const_cast<Bytef*>(input.data());
    stream_.avail_in = static_cast<uInt>(input.size());
    std::size_t written = 0;
    int result;
    for (;;) {
        stream_.next_out = out.data() + start + written;
        stream_.avail_out = static_cast<uInt>(out.size() - start - written);
        result = deflate(&stream_, Z_FINISH);
        written = out.size() - start - stream_.avail_out;
        // Z_OK (or Z_BUF_ERROR) with the output full: more room, and go on.
        if (result == Z_STREAM_END || stream_.avail_out != 0 || out.size() - start >= bound)
            break;
        out.resize(start + std::min(bound, (out.size() - start) * 2));
    }
    out.resize(start + written);
    if (result != Z_STREAM_END)
        throw EStateFormat("compression failed");
}

ByteVector Deflate(ByteSpan input, int windowBits, std::size_t expected, int level)
{
    ByteVector out;
    Deflater(windowBits, level).Append(input, out, expected);
    return out;
}

std::uint32_t Crc32(ByteSpan data)
{
    uLong crc = crc32(0, nullptr, 0);
    std::size_t at = 0;
    while (at < data.size()) {
        const std::size_t piece = std::min<std::size_t>(data.size() - at, 1u << 30);
        crc = crc32(crc, data.data() + at, static_cast<uInt>(piece));
        at += piece;
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace SaveState::Detail
