#pragma once

// zlib for the codings built on deflate (gzip, RZIP, a ZIP's deflated
// entries, Mesen 2's packed body): every inflate, deflate and CRC goes
// through here.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "state/Formats.h"

namespace SaveState::Detail {

// The level Snes9x, Mednafen (gzwrite) and RetroArch's RZIP write with.
inline constexpr int DeflateLevel = 6;

// How a stream decoded into a buffer of its stated size ended.
enum class FillResult {
    // The stream ended exactly at the end of its input and of the buffer.
    Whole,
    // The stream ended, but input was left over or the buffer not filled.
    SizesDiffer,
    // No end of stream: corrupt data, input cut short, or more than the
    // buffer holds.
    Damaged,
};

// One inflate stream, ended on every way out.
class Inflater {
public:
    // windowBits as for inflateInit2: 15 + 16 gzip, 15 zlib.
    explicit Inflater(int windowBits);
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    void Reset();

    // Decodes one stream from input, appending to out. At most limit bytes
    // are appended: more is refused as too large (tooLarge) before it is
    // kept. Returns how many input bytes the stream used; the stream must
    // end inside input.
    std::size_t Decode(ByteSpan input, ByteVector& out, std::size_t limit, const char* tooLarge);

    // Decodes input, one whole stream, into out, whose size is what the
    // stream's container states it decodes to. Nothing is appended or
    // allocated; see FillResult.
    FillResult Fill(ByteSpan input, std::span<std::uint8_t> out);

private:
    z_stream stream_{};
};

// Room for what a stream of these bytes may decode to, as far as the
// stream's own claim goes (gzip's trailer, RZIP's header) but never beyond
// what the bytes could expand to nor limit: reserved, so that the decoded
// state is not copied from buffer to growing buffer.
std::size_t DecodedCapacity(std::uint64_t claimed, std::size_t compressedSize, std::size_t limit);

// One deflate stream, used for every piece of a state
// (reset between them, so that many small chunks cost no allocation each)
// and ended on every way out.
class Deflater {
public:
    // windowBits as for deflateInit2: 15 + 16 gzip, 15 zlib, -15 raw
    // deflate. level: as the file's writer packs (Mesen 2: 1).
    explicit Deflater(int windowBits, int level = DeflateLevel);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Appends input, deflated as one stream, to out. expected: about what
    // the stream will be (the original file's share for these bytes).
    void Append(ByteSpan input, ByteVector& out, std::size_t expected);

private:
    z_stream stream_{};
};

// input deflated at level as one stream.
ByteVector Deflate(ByteSpan input, int windowBits, std::size_t expected, int level = DeflateLevel);

// The CRC-32 of data (ZIP's and gzip's).
std::uint32_t Crc32(ByteSpan data);

}  // namespace SaveState::Detail
