#include "state/formats/Zstd.h"

#include "state/Formats.h"

#ifdef KESTROVE_HAVE_ZSTD
#include <zstd.h>
#endif

namespace SaveState::Zstd {

#ifdef KESTROVE_HAVE_ZSTD

bool Available()
{
    return true;
}

void DecodeFrame(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& out, std::size_t limit,
                 const char* tooLarge)
{
    const std::size_t frameSize = ZSTD_findFrameCompressedSize(frame.data(), frame.size());
    if (ZSTD_isError(frameSize))
        throw EStateFormat("corrupt Zstandard frame");
    if (frameSize != frame.size())
        throw EStateFormat("data after the end of a Zstandard frame");
    const unsigned long long stated = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (stated == ZSTD_CONTENTSIZE_ERROR)
        throw EStateFormat("corrupt Zstandard frame");
    if (stated != ZSTD_CONTENTSIZE_UNKNOWN && stated > limit)
        throw EStateFormat(tooLarge);

    // Streamed into a buffer of at most limit bytes (plus one, to tell a
    // frame that fills the limit from one that goes past it).
    ZSTD_DCtx* context = ZSTD_createDCtx();
    if (context == nullptr)
        throw EStateFormat("cannot start the decompressor");
    const std::size_t start = out.size();
    out.resize(start + limit + 1);
    ZSTD_inBuffer input{frame.data(), frame.size(), 0};
    ZSTD_outBuffer output{out.data() + start, limit + 1, 0};
    std::size_t result = 0;
    do {
        result = ZSTD_decompressStream(context, &output, &input);
    } while (!ZSTD_isError(result) && result != 0 && input.pos < input.size && output.pos < output.size);
    ZSTD_freeDCtx(context);
    out.resize(start + output.pos);
    if (ZSTD_isError(result))
        throw EStateFormat("corrupt Zstandard frame");
    if (output.pos > limit)
        throw EStateFormat(tooLarge);
    if (result != 0)
        throw EStateFormat("Zstandard frame ends early");
}

std::vector<std::uint8_t> EncodeFrame(std::span<const std::uint8_t> data, int level)
{
    std::vector<std::uint8_t> out(ZSTD_compressBound(data.size()));
    const std::size_t written = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), level);
    if (ZSTD_isError(written))
        throw EStateFormat("compression failed");
    out.resize(written);
    return out;
}

#else

bool Available()
{
    return false;
}

void DecodeFrame(std::span<const std::uint8_t>, std::vector<std::uint8_t>&, std::size_t, const char*)
{
    throw EStateFormat("Zstandard not built in");
}

std::vector<std::uint8_t> EncodeFrame(std::span<const std::uint8_t>, int)
{
    throw EStateFormat("Zstandard not built in");
}

#endif

}  // namespace SaveState::Zstd
