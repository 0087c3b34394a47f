// Feeds any bytes through what opening a state does: DetectCompression,
// Decompress, FindWorkRam; and, for what decodes, what saving does: Compress
// again and decode the result. Damaged input may only end in EStateFormat;
// a crash, a hang, a RAM location outside the content or a round trip that
// changes the content aborts.

#include "state/BatterySave.h"
#include "state/Formats.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "state formats: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace SaveState;
    const std::span<const std::uint8_t> raw(data, size);
    const Compression compression = DetectCompression(raw);

    std::vector<std::uint8_t> decoded;
    try {
        decoded = Decompress(compression, raw);
    } catch (const EStateFormat&) {
        return 0;
    }
    if (decoded.size() > MaxDecodedSize)
        Fail("decoded past the cap");

    const std::optional<RamLocation> found = FindWorkRam(decoded);
    if (found) {
        if (found->ramOffset > decoded.size() || found->ramLength > decoded.size() - found->ramOffset)
            Fail("work RAM outside the content");
        if (found->ramLength == 0 || found->ramLength > WorkRamSize)
            Fail("work RAM of impossible length");
        if (found->emulator != Emulator::Zsnes && found->ramLength != WorkRamSize)
            Fail("work RAM not whole");
    }

    // Every layer at once (a .bsz's entry, a .bst's state), as a file is
    // opened: the RAM inside the content, and a round trip that keeps it.
    try {
        DecodedState state{ByteVector(raw.begin(), raw.end())};
        const Recognition& found = state.recognition();
        if (found.ramOffset > state.content().size() || found.ramLength > state.content().size() - found.ramOffset)
            Fail("work RAM outside the layered content");
        const ByteVector content = state.content();
        const ByteVector again = state.Encode();
        if (DecodedState(again, state.entry()).content() != content)
            Fail("layered round trip changed the content");
        // A battery save's file written stays a battery save of the same
        // files: the change in both copies, each adding up.
        if (found.kind == DocumentKind::BatterySave) {
            const std::vector<SaveFileInUse> files = SaveFilesInUse(content);
            if (files.empty() || state.entries().size() != files.size())
                Fail("battery save without its files");
            const SaveFileWrite write{SaveFileExits, static_cast<std::uint8_t>(files.front().exits + 1)};
            const ByteVector written = WriteSaveFile(content, files.front().index, std::span(&write, 1));
            if (SaveFilesInUse(written).size() != files.size() || SaveFilesInUse(written).front().exits != write.value)
                Fail("battery save write lost a file");
            const auto main = written.begin() + static_cast<std::ptrdiff_t>(SaveFileOffset(files.front().index, 0));
            const auto backup = written.begin() + static_cast<std::ptrdiff_t>(SaveFileOffset(files.front().index, 1));
            if (!std::equal(main, main + SaveFileSize, backup))
                Fail("battery save backup not written");
        }
    } catch (const EStateFormat&) {
    }

    if (compression != Compression::None && !decoded.empty()) {
        const std::vector<std::uint8_t> again = Compress(compression, decoded, raw);
        if (DetectCompression(again) != compression)
            Fail("encoded with another kind of compression");
        if (Decompress(compression, again) != decoded)
            Fail("round trip changed the content");
    }
    return 0;
}
