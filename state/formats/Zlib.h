#pragma once

// zlib for the codings built on deflate (gzip, RZIP).

#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "state/Formats.h"

namespace SaveState::Detail {

// The level Snes9x, Mednafen (gzwrite) and RetroArch's RZIP write with.
inline constexpr int DeflateLevel = 6;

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

private:
    z_stream stream_{};
};

// Room for what a stream of these bytes may decode to, as far as the
// stream's own claim goes (gzip's trailer, RZIP's header) but never beyond
// what the bytes could expand to nor limit: reserved, so that the decoded
// state is not copied from buffer to growing buffer.
std::size_t DecodedCapacity(std::uint64_t claimed, std::size_t compressedSize, std::size_t limit);

// One deflate stream at DeflateLevel, used for every piece of a state
// (reset between them, so that many small chunks cost no allocation each)
// and ended on every way out.
class Deflater {
public:
    // windowBits as for deflateInit2: 15 + 16 gzip, 15 zlib.
    explicit Deflater(int windowBits);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Appends input, deflated as one stream, to out. expected: about what
    // the stream will be (the original file's share for these bytes).
    void Append(ByteSpan input, ByteVector& out, std::size_t expected);

private:
    z_stream stream_{};
};

// input deflated at DeflateLevel as one stream.
ByteVector Deflate(ByteSpan input, int windowBits, std::size_t expected);

}  // namespace SaveState::Detail
