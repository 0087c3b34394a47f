/*
 * Decodes and writes single Zstandard frames through libzstd; built without KESTROVE_HAVE_ZSTD,
 * the same functions exist but refuse with EStateFormat. Both directions append to the caller's
 * vector after what it already holds. The libzstd contexts are kept per thread and reused between
 * calls, so a decode must not depend on how the one before it ended.
 */
#include "state/formats/Zstd.h"

#include "state/Formats.h"

#ifdef KESTROVE_HAVE_ZSTD
#include <zstd.h>
#endif

namespace SaveState::Zstd {

#ifdef KESTROVE_HAVE_ZSTD

namespace {

// One context of each kind per thread, made on first use and kept: a state
// of many small chunks costs no context (and its memory) per chunk.
struct Contexts {
    ZSTD_CCtx* compress = nullptr;
    ZSTD_DCtx* decompress = nullptr;
    // Runs when the thread ends. libzstd's free functions accept null, so a thread that used only
    // one kind, or neither, needs no check.
    ~Contexts()
    {
        ZSTD_freeCCtx(compress);
        ZSTD_freeDCtx(decompress);
    }
};

Contexts& ThreadContexts()
{
    thread_local Contexts contexts;
    return contexts;
}

// A streamed decode that threw may have left its frame unfinished, so a reused context has its
// session reset; a new one starts clean. A failed creation leaves null, and the next call tries
// again.
ZSTD_DCtx* DecompressContext()
{
    Contexts& contexts = ThreadContexts();
    if (contexts.decompress == nullptr)
        contexts.decompress = ZSTD_createDCtx();
    else
        ZSTD_DCtx_reset(contexts.decompress, ZSTD_reset_session_only);
    if (contexts.decompress == nullptr)
        throw EStateFormat("cannot start the decompressor");
    return contexts.decompress;
}

// No reset is needed here: ZSTD_compressCCtx starts a new frame on each call and takes the level
// with it.
ZSTD_CCtx* CompressContext()
{
    Contexts& contexts = ThreadContexts();
    if (contexts.compress == nullptr)
        contexts.compress = ZSTD_createCCtx();
    if (contexts.compress == nullptr)
        throw EStateFormat("cannot start the compressor");
    return contexts.compress;
}

}  // namespace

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
    // The size found is that of the first frame alone, so a smaller value means bytes follow it.
    if (frameSize != frame.size())
        throw EStateFormat("data after the end of a Zstandard frame");
    const unsigned long long stated = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (stated == ZSTD_CONTENTSIZE_ERROR)
        throw EStateFormat("corrupt Zstandard frame");
    // Refused before the resize below, so that a frame's claim cannot make out grow past limit.
    if (stated != ZSTD_CONTENTSIZE_UNKNOWN && stated > limit)
        throw EStateFormat(tooLarge);

    ZSTD_DCtx* context = DecompressContext();
    const std::size_t start = out.size();
    // A frame that states its size (RetroArch's do) is decoded in one call
    // straight into its place.
    if (stated != ZSTD_CONTENTSIZE_UNKNOWN) {
        out.resize(start + static_cast<std::size_t>(stated));
        const std::size_t result = ZSTD_decompressDCtx(context, out.data() + start, static_cast<std::size_t>(stated),
                                                       frame.data(), frame.size());
        // Decoding to fewer bytes than stated counts as damage too. out is cut back to its old
        // length before the throw.
        if (ZSTD_isError(result) || result != stated) {
            out.resize(start);
            throw EStateFormat("corrupt Zstandard frame");
        }
        return;
    }
    // Otherwise streamed into a buffer of at most limit bytes (plus one, to
    // tell a frame that fills the limit from one that goes past it).
    out.resize(start + limit + 1);
    ZSTD_inBuffer input{frame.data(), frame.size(), 0};
    ZSTD_outBuffer output{out.data() + start, limit + 1, 0};
    std::size_t result = 0;
    // Ends when the frame is complete (0), on an error, or when input or room runs out. With a
    // limit of 100 the room is 101: a frame of 100 bytes stops at 100 and passes, a longer one
    // reaches 101.
    do {
        result = ZSTD_decompressStream(context, &output, &input);
    } while (!ZSTD_isError(result) && result != 0 && input.pos < input.size && output.pos < output.size);
    out.resize(start + output.pos);
    if (ZSTD_isError(result))
        throw EStateFormat("corrupt Zstandard frame");
    // Tested before result: a full buffer also stops the loop with the frame unfinished, which
    // would otherwise be reported as ending early.
    if (output.pos > limit)
        throw EStateFormat(tooLarge);
    if (result != 0)
        throw EStateFormat("Zstandard frame ends early");
}

void AppendFrame(std::span<const std::uint8_t> data, int level, std::vector<std::uint8_t>& out)
{
    const std::size_t start = out.size();
    // ZSTD_compressBound is the worst case for one call, so the frame fits; the unused rest is cut
    // off afterwards.
    out.resize(start + ZSTD_compressBound(data.size()));
    const std::size_t written =
        ZSTD_compressCCtx(CompressContext(), out.data() + start, out.size() - start, data.data(), data.size(), level);
    if (ZSTD_isError(written)) {
        out.resize(start);
        throw EStateFormat("compression failed");
    }
    out.resize(start + written);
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

void AppendFrame(std::span<const std::uint8_t>, int, std::vector<std::uint8_t>&)
{
    throw EStateFormat("Zstandard not built in");
}

#endif

}  // namespace SaveState::Zstd
