// The state containers in memory: recognising each emulator's state and
// where its work RAM lies, the compression around it both ways, and the
// refusal of damaged or hostile content. States come from
// tests/support/FormatBuilders (zlib directly, not the code under test).
// Standard C++ and GoogleTest only: also built for Windows and run under Wine.

#include "state/Formats.h"
#include "tests/support/FormatBuilders.h"
#include "tests/support/SampleStates.h"
#include "tests/support/StateFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace SaveState;
using FormatBuilders::Bytes;
using FormatBuilders::MercuryProfile;
namespace fb = FormatBuilders;

// Turns the value into text so that a failed comparison prints a name instead of a number. The
// switch has no default, which lets a compiler warn about an enumerator without a case; two such
// values would both give "?" and compare as equal, so a new enumerator needs its line here.
const char* Name(Compression compression)
{
    switch (compression) {
    case Compression::None:
        return "none";
    case Compression::Gzip:
        return "gzip";
    case Compression::Rzip:
        return "RZIP";
    case Compression::Bst:
        return "bst";
    case Compression::Bsz:
        return "bsz";
    case Compression::Mesen:
        return "Mesen";
    }
    return "?";
}

const char* Name(Emulator emulator)
{
    switch (emulator) {
    case Emulator::Zsnes:
        return "ZSNES";
    case Emulator::Snes9x:
        return "Snes9x";
    case Emulator::RetroArch:
        return "RetroArch";
    case Emulator::Mednafen:
        return "Mednafen";
    case Emulator::Bsnes:
        return "bsnes";
    case Emulator::Higan:
        return "higan";
    case Emulator::Ares:
        return "ares";
    case Emulator::Mesen:
        return "Mesen";
    }
    return "?";
}

// Copies the string's full length, embedded zeros included. A literal converted to std::string
// stops at its first zero, so text with zeros inside has to be passed with an explicit length, as
// the "Fast" profile name below is.
Bytes FromString(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

using Samples::Appended;
using Samples::Cut;
using Samples::PatchLe32;

// Overwrites bytes in place on a copy: the length stays the same and the caller's original can
// serve the next case. std::copy checks nothing, so at + with.size() must not exceed the size of
// the content.
Bytes Patch(Bytes bytes, std::size_t at, const Bytes& with)
{
    std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

// Writes the low half first, then the high half four bytes on, which together make one
// little-endian 64-bit number. For 64 MiB + 1 (0x04000001) the first word is 0x04000001 and the
// second 0.
Bytes PatchLe64(Bytes bytes, std::size_t at, std::uint64_t value)
{
    bytes = PatchLe32(std::move(bytes), at, static_cast<std::uint32_t>(value));
    return PatchLe32(std::move(bytes), at + 4, static_cast<std::uint32_t>(value >> 32));
}

// XOR with 0xFF inverts the whole byte, so the result differs from the original whatever the byte
// was; writing a fixed value could leave it unchanged. at() throws on a position past the end
// instead of writing there.
Bytes Flipped(Bytes bytes, std::size_t at)
{
    bytes.at(at) ^= 0xFF;
    return bytes;
}

// Nothing is decompressed on this path, so the cases that use it have to build their states
// already decoded.
std::optional<RamLocation> Find(const Bytes& decoded)
{
    return FindWorkRam(decoded);
}

// ---------------------------------------------------------------- found

struct FoundCase {
    std::string name;
    // Builds the file when called, so the states of the many cases are not all held in memory
    // together.
    std::function<Bytes()> file;
    Compression compression;
    Emulator emulator;
    // Counts from the start of the decoded content, not of the file, which is why a gzip case and
    // its plain twin expect the same number.
    std::size_t ramOffset;
};

std::vector<FoundCase> FoundCases()
{
    // The lambdas below outlive this function inside the returned vector, so they capture by
    // value: a reference to this buffer, or to the loop variables p and s, would dangle by the
    // time a test calls them.
    const Bytes ram = fb::TestRam(3);
    // The offsets follow from the layouts. RASTATE puts 16 bytes before the core's state (8 of its
    // own header, 8 of the MEM block's), so the Snes9x offset 68136 becomes 68152 and 68112
    // becomes 68128. Mednafen's snes_faust has 32 bytes of header, 256 x 224 x 3 of preview, 36 of
    // section header, 15 of an earlier variable and 9 of WRAM's name and length: 172124. For its
    // snes core, 12 bytes of name and length and 524 bytes of OmniCat replace the last two:
    // 172636.
    std::vector<FoundCase> cases = {
        {"Snes9x 12, gzip", [=] { return fb::Snes9xFile(ram, 12, true); }, Compression::Gzip, Emulator::Snes9x, 68136},
        {"Snes9x 12, plain", [=] { return fb::Snes9xFile(ram, 12, false); }, Compression::None, Emulator::Snes9x,
         68136},
        {"Snes9x 11, gzip", [=] { return fb::Snes9xFile(ram, 11, true); }, Compression::Gzip, Emulator::Snes9x, 68112},
        {"Snes9x 11, plain", [=] { return fb::Snes9xFile(ram, 11, false); }, Compression::None, Emulator::Snes9x,
         68112},
        {"Snes9x 12, gzip in two members", [=] { return fb::GzipTwoMembers(fb::Snes9xStream(ram, 12), 100000); },
         Compression::Gzip, Emulator::Snes9x, 68136},
        {"RetroArch, Snes9x core", [=] { return fb::RetroArchFile(fb::Snes9xStream(ram, 12), false); },
         Compression::None, Emulator::RetroArch, 68152},
        {"RetroArch, Snes9x core, RZIP", [=] { return fb::RetroArchFile(fb::Snes9xStream(ram, 12), true); },
         Compression::Rzip, Emulator::RetroArch, 68152},
        {"RetroArch, Snes9x core 11, RZIP", [=] { return fb::RetroArchFile(fb::Snes9xStream(ram, 11), true); },
         Compression::Rzip, Emulator::RetroArch, 68128},
        {"Mednafen snes_faust, gzip", [=] { return fb::MednafenFaustFile(ram, true); }, Compression::Gzip,
         Emulator::Mednafen, 172124},
        {"Mednafen snes_faust, plain", [=] { return fb::MednafenFaustFile(ram, false); }, Compression::None,
         Emulator::Mednafen, 172124},
        {"Mednafen snes, plain", [=] { return fb::MednafenSnesFile(ram, false); }, Compression::None,
         Emulator::Mednafen, 172636},
        {"Mednafen snes, gzip", [=] { return fb::MednafenSnesFile(ram, true); }, Compression::Gzip, Emulator::Mednafen,
         172636},
    };
    // bsnes-mercury: each profile, cartridge RAM none, 2 KiB and 8 KiB, in
    // RASTATE plain and RZIP, and bare (RetroArch before 1.9).
    struct Profile {
        const char* name;
        MercuryProfile profile;
    };
    for (const Profile p :
         {Profile{"Accuracy", MercuryProfile::Accuracy}, Profile{"Balanced", MercuryProfile::Balanced},
          Profile{"Performance", MercuryProfile::Performance}}) {
        struct Sram {
            std::size_t size;
            // The cartridge RAM lies before the work RAM, so its size moves the offset one for
            // one: 10915 without any, 10915 + 2048 = 12963 and 10915 + 8192 = 19107. The profile
            // makes no difference to it.
            std::size_t bareOffset;
        };
        for (const Sram s : {Sram{0, 10915}, Sram{2048, 12963}, Sram{8192, 19107}}) {
            const std::string label = std::string("bsnes-mercury ") + p.name + ", SRAM " + std::to_string(s.size);
            // The 16 bytes added are the RASTATE header and the MEM block's header. RZIP leaves
            // the number alone, as it wraps the container from outside and is gone once decoded.
            cases.push_back({"RetroArch, " + label,
                             [=] { return fb::RetroArchFile(fb::MercuryState(p.profile, s.size, ram), false); },
                             Compression::None, Emulator::RetroArch, s.bareOffset + 16});
            cases.push_back({"RetroArch, " + label + ", RZIP",
                             [=] { return fb::RetroArchFile(fb::MercuryState(p.profile, s.size, ram), true); },
                             Compression::Rzip, Emulator::RetroArch, s.bareOffset + 16});
            // With no container around it, the bare state has to be recognised by its own header,
            // and the emulator expected is still RetroArch.
            cases.push_back({"RetroArch, bare " + label, [=] { return fb::MercuryState(p.profile, s.size, ram); },
                             Compression::None, Emulator::RetroArch, s.bareOffset});
        }
    }
    return cases;
}

// Runs the steps in the order a reader of states needs them: detect the compression from the raw
// bytes, decode with that kind, then search the decoded content. The RAM is checked by offset and
// by content, so a right number over wrong bytes fails as well.
TEST(FormatsTest, FindsTheWorkRamOfEveryFormatAtItsOffset)
{
    const Bytes ram = fb::TestRam(3);
    for (const FoundCase& c : FoundCases()) {
        SCOPED_TRACE(c.name);
        const Bytes file = c.file();
        // The std::string on one side makes this a comparison of text; two const char* would be
        // compared as pointers. A wrong kind ends the test here, since decoding with it would only
        // produce errors that follow from this one.
        ASSERT_EQ(Name(DetectCompression(file)), std::string(Name(c.compression)));
        const std::vector<std::uint8_t> decoded = Decompress(c.compression, file);
        const std::optional<RamLocation> found = FindWorkRam(decoded);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(Name(found->emulator), std::string(Name(c.emulator)));
        EXPECT_EQ(found->ramOffset, c.ramOffset);
        EXPECT_EQ(found->ramLength, 131072u);
        // Has to come before the memcmp and has to be an ASSERT: an offset too near the end would
        // otherwise make the comparison read past the decoded buffer.
        ASSERT_LE(found->ramOffset + found->ramLength, decoded.size());
        EXPECT_EQ(std::memcmp(decoded.data() + found->ramOffset, ram.data(), ram.size()), 0);
    }
}

TEST(FormatsTest, ZsnesStatesHoldTheRamFrom0xC13AsFarAsTheFileGoes)
{
    const Bytes full = FromString(StateFile::Content());
    const std::optional<RamLocation> found = Find(full);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->emulator, Emulator::Zsnes);
    EXPECT_EQ(found->ramOffset, 0xC13u);
    // The length reported stops at 128 KiB, the whole work RAM, even though a ZSNES file's RAM is
    // otherwise measured by how far the file goes.
    EXPECT_EQ(found->ramLength, 131072u);
    EXPECT_EQ(DetectCompression(full), Compression::None);

    // The smallest state that holds every byte the editor reads or writes
    // (the highest RAM address is 0x1FD5, the exits' progress image copy):
    // 0xC13 + 0x1FD5 + 1 bytes.
    const std::optional<RamLocation> smallest = Find(Cut(full, 11241));
    ASSERT_TRUE(smallest.has_value());
    EXPECT_EQ(smallest->ramOffset, 0xC13u);
    // What the cut leaves after the RAM's start: 11241 - 3091 (0xC13) = 8150 bytes, that is
    // addresses 0 to 0x1FD5.
    EXPECT_EQ(smallest->ramLength, 8150u);
    // One byte less leaves 8149, so the last address held would be 0x1FD4 and the state is refused
    // as a whole instead of being reported with a shorter RAM.
    EXPECT_FALSE(Find(Cut(full, 11240)).has_value());
}

// The walk goes over blocks, sections and variables of any size, in any
// order, before the RAM.
TEST(FormatsTest, WalksOverWhatComesBeforeTheRam)
{
    const Bytes ram = fb::TestRam(5);
    struct Case {
        const char* name;
        Bytes content;
        std::size_t ramOffset;
    };
    // Seven characters and the closing zero make 8 bytes; with the 11 bytes of a block header
    // ("NAM:000008:") the block takes the 19 counted in the first case's offset.
    Bytes nameData = FromString("smw.sfc");
    nameData.push_back(0);
    // The sums, in file order. Snes9x: 14 of header, 19 of NAM, 11 + 1,000,001 of SHO, 11 of RAM's
    // header. RASTATE: 8 of header, 8 + 8 of RPLY, 8 of MEM's header, then 68136 inside the
    // stream, 68168 in all. Mednafen: 32 of header, 36 + 9 of the CPU section, 36 of the SNES
    // section's header, 9 of X and 9 of WRAM's name and length, 131 in all; a variable takes a
    // length byte, its name, a 32-bit size and its data. A 2 x 1 preview adds 2 x 1 x 3 = 6.
    const Case cases[] = {
        // Above 999,999 bytes the length is "--" and 32 bits big-endian.
        {"Snes9x block of 1,000,001 bytes",
         Appended(Appended(Appended(fb::Snes9xHeader(12), fb::Snes9xBlock("NAM", nameData)),
                           fb::Snes9xBlock("SHO", fb::Filler(1000001, 1))),
                  fb::Snes9xBlock("RAM", ram)),
         14 + 19 + 1000012 + 11},
        // A block of 5 bytes is padded to 8.
        {"RASTATE block before MEM", fb::RastateBlocks({{"RPLY", fb::Filler(5, 1)}, {"MEM ", fb::Snes9xStream(ram)}}),
         68168},
        {"Mednafen section before SNES, variable before WRAM",
         fb::MednafenState({{"CPU", {{"PC", fb::Filler(2, 1)}}}, {"SNES", {{"X", fb::Filler(3, 2)}, {"WRAM", ram}}}}, 0,
                           0),
         131},
        {"Mednafen 2 x 1 preview", fb::MednafenState({{"SNES", {{"WRAM", ram}}}}, 2, 1), 32 + 6 + 36 + 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RamLocation> found = Find(c.content);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->ramOffset, c.ramOffset);
        // The content is uncompressed, so the offset applies to it directly. Comparing the bytes
        // catches a walk that lands on the expected number through two errors that cancel out.
        EXPECT_EQ(std::memcmp(c.content.data() + found->ramOffset, ram.data(), ram.size()), 0);
    }
}

// ---------------------------------------------------------------- round trip

TEST(FormatsTest, EncodingAgainGivesTheSameContentWithTheSameKindOfCompression)
{
    const Bytes stream = fb::Snes9xStream(fb::TestRam(1), 12);
    const Bytes rastate = fb::Rastate(fb::MercuryState(MercuryProfile::Balanced, 2048, fb::TestRam(2)));
    struct Case {
        const char* name;
        Bytes raw;
        Compression compression;
        // The chunk size expected in the header after encoding, the larger of the original's and
        // 131072: an original of 4096 gives 131072, one of 262144 stays 262144. The other rows
        // hold 0, which is not looked at.
        std::uint32_t rzipChunk;  // RZIP only
    };
    const Case cases[] = {
        {"gzip", fb::Gzip(stream), Compression::Gzip, 0},
        {"gzip at level 9", fb::Gzip(stream, 9), Compression::Gzip, 0},
        {"gzip in two members", fb::GzipTwoMembers(stream, 5000), Compression::Gzip, 0},
        {"RZIP, RetroArch's chunk", fb::Rzip(rastate), Compression::Rzip, 131072},
        // Chunks below RetroArch's own are written back at its size; larger
        // ones stay.
        {"RZIP, small chunks, short last chunk", fb::Rzip(rastate, 4096), Compression::Rzip, 131072},
        {"RZIP, one-byte chunks", fb::Rzip(rastate, 1), Compression::Rzip, 131072},
        {"RZIP, chunks above RetroArch's", fb::Rzip(rastate, 262144), Compression::Rzip, 262144},
        {"none", stream, Compression::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the rows themselves: if the builder's file were taken for another kind, the
        // checks below would exercise the wrong decoder.
        ASSERT_EQ(DetectCompression(c.raw), c.compression);
        std::vector<std::uint8_t> decoded = Decompress(c.compression, c.raw);
        // An edit, as a save makes it.
        decoded[1000] ^= 0x55;
        // The original file goes in beside the edited content because the result depends on it:
        // the RZIP rows expect a chunk size derived from the one in the original's header.
        const std::vector<std::uint8_t> encoded = Compress(c.compression, decoded, c.raw);
        EXPECT_EQ(DetectCompression(encoded), c.compression);
        switch (c.compression) {
        case Compression::Gzip:
            // Decoded with the builders' zlib code first. A mistake made alike in Compress and
            // Decompress would cancel out in a plain round trip and show up only here.
            EXPECT_EQ(fb::Gunzip(encoded), decoded);
            // A single member, deflate.
            EXPECT_EQ(encoded[2], 8);
            // Byte 2 of a gzip header is the compression method, and 8 stands for deflate.
            break;
        case Compression::Rzip:
            EXPECT_EQ(fb::Unrzip(encoded), decoded);
            EXPECT_EQ(fb::RzipChunkSize(encoded), c.rzipChunk);
            break;
        case Compression::None:
            EXPECT_EQ(encoded, decoded);
            break;
        // A row added with another compression fails here until it gets checks of its own; without
        // this branch it would pass with its encoded form unexamined.
        default:
            FAIL() << "no case of this compression";
        }
        // The other half of the round trip: what Compress writes must also be readable by the
        // decoder that will open the saved file again.
        EXPECT_EQ(Decompress(c.compression, encoded), decoded);
    }
}

// Content that compresses far worse than the file it came from (the file
// held zeros, the new content noise): the encoder's output grows as needed
// and decodes to exactly the content, for either compression.
TEST(FormatsTest, EncodingContentThatCompressesWorseThanTheOriginal)
{
    // 300,000 bytes is more than two of RetroArch's 131072-byte chunks, so the RZIP pass also
    // encodes several chunks of incompressible data.
    Bytes noise(300000);
    // The seed of a xorshift generator. It must not be 0, since shifting and XORing 0 gives 0
    // again and the noise would turn into zeros. Being fixed, it yields the same bytes on each
    // run, so a failure can be repeated.
    std::uint32_t x = 2463534242u;
    for (std::uint8_t& byte : noise) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<std::uint8_t>(x);
    }
    const Bytes zeros(300000, 0);
    for (const Compression compression : {Compression::Gzip, Compression::Rzip}) {
        SCOPED_TRACE(compression == Compression::Gzip ? "gzip" : "RZIP");
        const Bytes original = compression == Compression::Gzip ? fb::Gzip(zeros) : fb::Rzip(zeros, 65536);
        // Makes sure the premise holds: under 4000 bytes of file against 300,000 of noise that
        // hardly shrinks. An output buffer sized from the original would be far too small.
        ASSERT_LT(original.size(), 4000u);
        const Bytes encoded = Compress(compression, noise, original);
        EXPECT_EQ(compression == Compression::Gzip ? fb::Gunzip(encoded) : fb::Unrzip(encoded), noise);
    }
}

// ---------------------------------------------------------------- refusals

struct DamagedCase {
    std::string name;
    // The file as it would lie on disk, still compressed; the damage is applied when the case
    // runs.
    std::function<Bytes()> raw;
};

// Refusal here means an EStateFormat out of Decompress. The ASSERT inside leaves this helper, not
// the calling test, and it compiles only because the helper returns void.
void ExpectRefusedWhenDecoded(const std::vector<DamagedCase>& cases)
{
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes raw = c.raw();
        const Compression compression = DetectCompression(raw);
        // The damage has to leave the magic bytes intact. A file no longer recognised as
        // compressed would never reach the decoder, and the case would prove nothing about it.
        ASSERT_NE(compression, Compression::None);
        // An exception of an unrelated type, such as a failed allocation caused by a huge stated
        // size, counts as a failure too.
        EXPECT_THROW(Decompress(compression, raw), EStateFormat);
    }
}

TEST(FormatsTest, DamagedGzipIsRefused)
{
    const Bytes good = fb::Snes9xFile(fb::TestRam(), 12, true);
    // Gzip ends with 8 bytes, the CRC-32 at n - 8 to n - 5 and the content's length modulo 2^32 at
    // n - 4 to n - 1. So n - 6 damages the checksum, n - 2 damages the length, and a cut at n - 4
    // keeps the checksum but loses the length.
    const std::size_t n = good.size();
    // The fixed gzip header takes 10 bytes, so the cut at 10 leaves a complete header with no
    // data, and position 2 holds the method, where 7 is not deflate. The last four rows start with
    // a whole valid member: what follows it must be another complete member, so zeros are refused
    // just as text is.
    ExpectRefusedWhenDecoded({
        {"magic only", [=] { return Cut(good, 2); }},
        {"header only", [=] { return Cut(good, 10); }},
        {"cut in the middle", [=] { return Cut(good, n / 2); }},
        {"cut in the trailer", [=] { return Cut(good, n - 4); }},
        {"last byte missing", [=] { return Cut(good, n - 1); }},
        {"corrupt deflate data", [=] { return Flipped(Flipped(good, n / 2), n / 2 + 1); }},
        {"wrong CRC", [=] { return Flipped(good, n - 6); }},
        {"wrong length in the trailer", [=] { return Flipped(good, n - 2); }},
        {"not deflate", [=] { return Patch(good, 2, {7}); }},
        {"trailing garbage", [=] { return Appended(good, FromString("garbage")); }},
        {"trailing zeros", [=] { return Appended(good, Bytes(8, 0)); }},
        {"trailing half a gzip magic", [=] { return Appended(good, {0x1F}); }},
        {"a second member cut short", [=] { return Appended(good, Cut(good, 40)); }},
    });
}

TEST(FormatsTest, DamagedRzipIsRefused)
{
    // 290 KB of content: three chunks of RetroArch's 128 KiB.
    const Bytes content = fb::Rastate(fb::MercuryState(MercuryProfile::Accuracy, 0, fb::TestRam()));
    // The layout the positions below rely on: 8 bytes of magic, the chunk size at 8 (32 bits), the
    // total size at 12 (64 bits), then per chunk a 32-bit length and its zlib stream. The first
    // length is therefore at 20 and the first stream at 24, all little-endian.
    const Bytes good = fb::Rzip(content);
    // Read from the built file because the compressed length depends on the content and on zlib;
    // the cases use it to find the middle and the end of the first stream.
    const std::uint32_t firstChunk = good[20] | good[21] << 8 | good[22] << 16 | good[23] << 24;
    const std::size_t n = good.size();
    // The cuts at 12, 20 and 22 end the file before the total size, before the first chunk and
    // halfway through its length. A chunk size of 65536 contradicts chunks that decode to 131072.
    // The total is tried one above and one below the real size, so both too little and too much
    // decoded data must be noticed. Position 24 + firstChunk - 1 is the last byte of the first
    // stream, part of zlib's closing checksum.
    ExpectRefusedWhenDecoded({
        {"header cut short", [=] { return Cut(good, 12); }},
        {"no chunk", [=] { return Cut(good, 20); }},
        {"chunk length cut short", [=] { return Cut(good, 22); }},
        {"cut inside the first chunk", [=] { return Cut(good, 24 + firstChunk / 2); }},
        {"last byte missing", [=] { return Cut(good, n - 1); }},
        {"chunk length past the end", [=] { return PatchLe32(good, 20, 0x7FFFFFFF); }},
        {"chunk length zero", [=] { return PatchLe32(good, 20, 0); }},
        {"chunk length short of its stream", [=] { return PatchLe32(good, 20, firstChunk - 1); }},
        {"chunk size zero", [=] { return PatchLe32(good, 8, 0); }},
        {"total size zero", [=] { return PatchLe64(good, 12, 0); }},
        {"total size one past what the chunks hold", [=] { return PatchLe64(good, 12, content.size() + 1); }},
        {"total size one short of what the chunks hold", [=] { return PatchLe64(good, 12, content.size() - 1); }},
        {"chunks larger than the chunk size", [=] { return PatchLe32(good, 8, 65536); }},
        {"total size above the cap", [=] { return PatchLe64(good, 12, std::uint64_t{64} * 1024 * 1024 + 1); }},
        {"total size of 2^64 - 1", [=] { return PatchLe64(good, 12, ~std::uint64_t{0}); }},
        {"corrupt chunk data", [=] { return Flipped(Flipped(good, 24 + firstChunk / 2), 25 + firstChunk / 2); }},
        {"wrong chunk checksum", [=] { return Flipped(good, 24 + firstChunk - 1); }},
        {"trailing garbage", [=] { return Appended(good, FromString("garbage")); }},
    });
}

// A small file that decodes to more than 8 MiB is refused; exactly 8 MiB
// is taken.
TEST(FormatsTest, DecodedSizeIsCappedAt8MiB)
{
    const std::size_t cap = 8u * 1024u * 1024u;
    const Bytes atCap = fb::Gzip(Bytes(cap, 0), 9);
    EXPECT_EQ(Decompress(Compression::Gzip, atCap).size(), cap);
    const Bytes bomb = fb::Gzip(Bytes(cap + 1, 0), 9);
    // Shows that the input's size gives no warning: under 100 KiB of file stands for more than 8
    // MiB of content, so the limit has to be applied to the output.
    EXPECT_LT(bomb.size(), 100u * 1024u);
    EXPECT_THROW(Decompress(Compression::Gzip, bomb), EStateFormat);

    // RZIP: the chunks decode to more than the header says.
    const Bytes rzipBomb = PatchLe64(fb::Rzip(Bytes(cap + 1, 0), 1u << 30), 12, 1);
    // The header claims a total of 1 byte while its single chunk, allowed by a chunk size of 2^30,
    // holds 8 MiB + 1. Checking the stated total against the cap would let this through; the
    // decoded bytes have to be held against it.
    EXPECT_THROW(Decompress(Compression::Rzip, rzipBomb), EStateFormat);
}

// The cap holds for the whole state: gzip members that are each below it
// but together above it are refused; exactly the cap in two members is
// taken.
TEST(FormatsTest, DecodedSizeCapCountsEveryGzipMemberTogether)
{
    const std::size_t cap = 8u * 1024u * 1024u;
    // Two members of 4 MiB each reach 8 MiB exactly, which also shows that the second member's
    // content is kept and not dropped.
    EXPECT_EQ(Decompress(Compression::Gzip, fb::GzipTwoMembers(Bytes(cap, 0), cap / 2)).size(), cap);
    // Here the members hold 4 MiB and 4 MiB + 1. A count restarted at each member would see both
    // as far below the limit.
    EXPECT_THROW(Decompress(Compression::Gzip, fb::GzipTwoMembers(Bytes(cap + 1, 0), cap / 2)), EStateFormat);
}

// An RZIP chunk's stated length covers its zlib stream exactly: one byte
// more inside the stated length (after the stream's end) is refused, as is
// one byte less; the exact length is taken.
TEST(FormatsTest, RzipChunkLengthIsItsStreamExactly)
{
    const Bytes content = fb::Snes9xStream(fb::TestRam(), 12);
    const Bytes good = fb::Rzip(content, 1u << 20);  // one chunk
    const std::uint32_t length = good[20] | good[21] << 8 | good[22] << 16 | good[23] << 24;
    // Confirms that the file is one chunk and nothing more: 20 bytes of header, 4 of length, then
    // the stream. Only then does a byte appended to the file fall directly behind that stream.
    ASSERT_EQ(good.size(), 24 + length);
    EXPECT_EQ(Decompress(Compression::Rzip, good), content);
    // Zero is tried beside a nonzero byte because a decoder might take a trailing zero for
    // harmless padding.
    for (const std::uint8_t extra : {0x00, 0x5A}) {
        SCOPED_TRACE(int{extra});
        // The stated length grows together with the file, so the chunk still fits the file exactly
        // and the one thing wrong is a stream that ends a byte before its stated length.
        EXPECT_THROW(Decompress(Compression::Rzip, PatchLe32(Appended(good, {extra}), 20, length + 1)), EStateFormat);
    }
    // Length and file shrink together here as well, which takes the last byte off the zlib
    // stream's closing checksum without making the chunk run past the end of the file.
    EXPECT_THROW(Decompress(Compression::Rzip, PatchLe32(Cut(good, good.size() - 1), 20, length - 1)), EStateFormat);
}

// After a Snes9x stream's last block only zeros may follow (a core's state
// buffer can be larger than its stream), whether shorter or longer than a
// block header; anything else there is refused.
TEST(FormatsTest, OnlyZerosFollowTheLastSnes9xBlock)
{
    const Bytes stream = fb::Snes9xStream(fb::TestRam(), 12);
    struct Case {
        const char* name;
        Bytes tail;
        bool found;
    };
    // A block header is 11 bytes: three letters, a colon, six digits and a colon. Tails of 10 and
    // 11 zeros thus lie on either side of the point where another header would fit, and a walk
    // that tried to read one from zeros would refuse the second. The failing rows put their
    // nonzero byte last or behind a zero, so looking at the first byte of the tail is not enough.
    const Case cases[] = {
        {"nothing", {}, true},
        {"three zeros", {0, 0, 0}, true},
        {"ten zeros, shorter than a block header", Bytes(10, 0), true},
        {"eleven zeros, a block header's length", Bytes(11, 0), true},
        {"forty zeros", Bytes(40, 0), true},
        {"two zeros and a 7", {0, 0, 7}, false},
        {"a 7 alone", {7}, false},
        {"ten zeros and a 1", Appended(Bytes(10, 0), {1}), false},
        {"a zero then text", Appended({0}, FromString("ABC:000001:x")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RamLocation> found = Find(Appended(stream, c.tail));
        EXPECT_EQ(found.has_value(), c.found);
        // The refused rows come through here too, and an empty optional must not be dereferenced;
        // the check above has already reported a wrong outcome.
        if (found) {
            // The tail lies behind the RAM, so the offset is the same as without it.
            EXPECT_EQ(found->ramOffset, 68136u);
        }
    }
}

TEST(FormatsTest, DetectsCompressionByTheFirstBytesOnly)
{
    // Empty input and half a magic must count as uncompressed, without a read beyond the bytes
    // there are.
    EXPECT_EQ(DetectCompression(Bytes{}), Compression::None);
    EXPECT_EQ(DetectCompression(Bytes{0x1F}), Compression::None);
    EXPECT_EQ(DetectCompression(Bytes{0x1F, 0x8B}), Compression::Gzip);
    // The hex escape ends at the '#', which is not a hex digit, so this is the full magic of 8
    // bytes with the version as the seventh.
    EXPECT_EQ(DetectCompression(FromString("#RZIPv\x01#")), Compression::Rzip);
    // Version 2 (Zstandard frames) where Zstandard is built in; no version 3.
#ifdef KESTROVE_HAVE_ZSTD
    EXPECT_EQ(DetectCompression(FromString("#RZIPv\x02#")), Compression::Rzip);
#else
    // Without Zstandard, version 2 counts as uncompressed; the detection does not throw.
    EXPECT_EQ(DetectCompression(FromString("#RZIPv\x02#")), Compression::None);
#endif
    EXPECT_EQ(DetectCompression(FromString("#RZIPv\x03#")), Compression::None);
    // Seven bytes, the closing '#' missing: a magic that is right as far as it goes is still not a
    // match.
    EXPECT_EQ(DetectCompression(FromString("#RZIPv\x01")), Compression::None);
    // RASTATE is a container and not a compression, so its bytes pass through unchanged and are
    // left for FindWorkRam to walk.
    EXPECT_EQ(DetectCompression(FromString("RASTATE\x01")), Compression::None);
}

// Holds decoded content and goes straight to FindWorkRam, where a refusal is an empty result; a
// DamagedCase fails earlier, with an exception while decoding.
struct UnknownCase {
    std::string name;
    std::function<Bytes()> content;
};

// RetroArch's container and bsnes-mercury, each rule on both sides of its
// bound: what is just inside is taken (the RAM where it is), what is just
// outside refused.
TEST(FormatsTest, RastateMercuryAndOmniCatRulesAtTheirBounds)
{
    const Bytes ram = fb::TestRam(4);
    const Bytes stream = fb::Snes9xStream(ram, 12);
    // Mednafen's snes core: OmniCat ("BST1", the rest of bsnes' 524 bytes,
    // the work RAM) ending with the RAM's last byte, or one byte before it.
    Bytes omniCat = FromString("BST1");
    // Fills up behind the four signature bytes with ones, so that the work RAM added next starts
    // at exactly 524 and the variable's data comes to 524 + 131072 = 131596 bytes.
    omniCat.resize(524, 1);
    omniCat.insert(omniCat.end(), ram.begin(), ram.end());
    const auto omniCatState = [](const Bytes& data) {
        return fb::MednafenState({{"DATA", {{"OmniCat", data}}}}, 0, 0);
    };
    // Goes into MEM's 32-bit length field, which sits at 12: 8 bytes of RASTATE header, then the
    // block's four-letter tag.
    const std::uint32_t streamSize = static_cast<std::uint32_t>(stream.size());
    // MEM as the last bytes of the file, no END after it.
    const Bytes memToTheEnd = Cut(fb::Rastate(stream), 16 + stream.size());
    // Positions used in the cases: the version at 4, the hash from 8 on. With 2048 bytes of
    // cartridge RAM the work RAM starts at 10915 + 2048 = 12963.
    const Bytes mercury = fb::MercuryState(MercuryProfile::Accuracy, 2048, ram);
    struct Case {
        const char* name;
        Bytes content;
        std::optional<std::size_t> ramOffset;  // std::nullopt: refused
    };
    // The padding traced: without a block before MEM the RAM is at 68152. A preceding block adds
    // its 8-byte header and its data rounded up to 8, so 0 bytes give 68160, 7 and 8 both give
    // 68168, and 9 rounds up to 16 and gives 68176. For the cartridge RAM, 1024 gives 10915 + 1024
    // = 11939, while the sizes next to it, 1023 and 1025, are not powers of two.
    const Case cases[] = {
        {"RASTATE version 1", fb::Rastate(stream), 68152},
        {"RASTATE version 0", Patch(fb::Rastate(stream), 7, {0}), std::nullopt},
        // A block's data is padded to 8 bytes.
        {"RASTATE block of 7 bytes before MEM", fb::RastateBlocks({{"RPLY", fb::Filler(7, 1)}, {"MEM ", stream}}),
         68168},
        {"RASTATE block of 8 bytes before MEM", fb::RastateBlocks({{"RPLY", fb::Filler(8, 1)}, {"MEM ", stream}}),
         68168},
        {"RASTATE block of 9 bytes before MEM", fb::RastateBlocks({{"RPLY", fb::Filler(9, 1)}, {"MEM ", stream}}),
         68176},
        {"RASTATE block of 0 bytes before MEM", fb::RastateBlocks({{"RPLY", {}}, {"MEM ", stream}}), 68160},
        // MEM's length reaches the file's end exactly, or one byte past it.
        {"RASTATE MEM to the end of the file", memToTheEnd, 68152},
        {"RASTATE MEM one byte past the end", PatchLe32(memToTheEnd, 12, streamSize + 1), std::nullopt},

        {"bsnes-mercury version 27", mercury, 12963},
        {"bsnes-mercury version 28", PatchLe32(mercury, 4, 28), std::nullopt},
        // The SHA-256 in hex takes 64 characters, 8 to 71.
        {"bsnes-mercury hash's first character not hex", Patch(mercury, 8, FromString("g")), std::nullopt},
        {"bsnes-mercury hash's last character not hex", Patch(mercury, 71, FromString("g")), std::nullopt},
        {"bsnes-mercury not hex after the hash", Patch(mercury, 72, FromString("g")), 12963},
        // The cartridge RAM is what the length leaves beyond the profile's
        // fixed part: none, or a power of two.
        {"bsnes-mercury without SRAM", fb::MercuryState(MercuryProfile::Accuracy, 0, ram), 10915},
        {"bsnes-mercury SRAM of 1 KiB", fb::MercuryState(MercuryProfile::Accuracy, 1024, ram), 11939},
        {"bsnes-mercury SRAM of 1,023 bytes", fb::MercuryState(MercuryProfile::Accuracy, 1023, ram), std::nullopt},
        {"bsnes-mercury SRAM of 1,025 bytes", fb::MercuryState(MercuryProfile::Accuracy, 1025, ram), std::nullopt},

        // Header, section header, the variable's name and length: 32 + 36 +
        // 12, then bsnes' 524 bytes.
        {"Mednafen OmniCat ending with the work RAM", omniCatState(omniCat), 604},
        {"Mednafen OmniCat one byte short of it", omniCatState(Cut(omniCat, omniCat.size() - 1)), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RamLocation> found = Find(c.content);
        // An ASSERT because the lines below dereference the result: once both sides agree, an
        // expected offset implies a location that was found.
        ASSERT_EQ(found.has_value(), c.ramOffset.has_value());
        if (c.ramOffset) {
            EXPECT_EQ(found->ramOffset, *c.ramOffset);
            EXPECT_EQ(found->ramLength, ram.size());
            EXPECT_EQ(std::memcmp(c.content.data() + found->ramOffset, ram.data(), ram.size()), 0);
        }
    }
}

TEST(FormatsTest, DamagedOrUnknownContentHasNoWorkRam)
{
    const Bytes ram = fb::TestRam();
    // The positions patched below: the version's four digits at 9 to 12, the line feed at 13, then
    // the first block with its name at 14, a colon, six digits of length at 18 to 23 and a colon
    // at 24. The RAM's data starts at 68136, so a cut at 68136 + 131071 takes away just its last
    // byte.
    const Bytes snes9x = fb::Snes9xStream(ram, 12);
    // The profile's name fills 16 bytes at 584 and needs a zero within them: "PerformancePerfo" is
    // exactly 16 characters and leaves no room for one. "Fast" is padded to the full 16, so that
    // row fails for the unknown name and not for a missing end.
    const Bytes mercury = fb::MercuryState(MercuryProfile::Performance, 2048, ram);
    // The version is the byte at 7, and the first block's tag and length are at 8 and 12. Dropping
    // the first 8 bytes therefore leaves bare blocks, which one case appends behind an END to show
    // that the walk stops there.
    const Bytes rastate = fb::Rastate(fb::Snes9xStream(ram, 12));
    // Header fields patched below: the version at 16, the total length at 20 and the preview's
    // size from 24 on. A section's length lies 32 bytes into its 36-byte header. WRAM's own length
    // comes 15 + 5 bytes after that header, behind an earlier variable, a length byte and the four
    // letters of the name.
    const Bytes faust = fb::MednafenFaustState(ram);
    const Bytes snes = fb::MednafenSnesState(ram);
    // The "SNES" section of faust starts after the header and preview.
    const std::size_t faustSection = 32 + 256 * 224 * 3;
    // Most rows change a single thing in a state that is otherwise found, so a refusal points at
    // one rule. The RAM's size is tried at 131,071 and 131,073 bytes because both neighbours of
    // 131,072 have to be refused. The cut at 289683 is one less than the Accuracy profile's size
    // without cartridge RAM.
    const std::vector<UnknownCase> cases = {
        {"empty", [] { return Bytes{}; }},
        {"zip archive", [] { return Appended(FromString("PK\x03\x04"), fb::Filler(300000, 1)); }},
        {"filler", [] { return fb::Filler(300000, 1); }},
        {"ZSNES one byte short", [] { return Cut(FromString(StateFile::Content()), 11240); }},
        {"ZSNES signature misspelt", [] { return Patch(FromString(StateFile::Content()), 0, FromString("zSNES")); }},

        {"Snes9x header only", [=] { return Cut(snes9x, 14); }},
        {"Snes9x cut in a block header", [=] { return Cut(snes9x, 20); }},
        {"Snes9x cut inside VRA", [=] { return Cut(snes9x, 5000); }},
        {"Snes9x cut inside RAM", [=] { return Cut(snes9x, 68136 + 131071); }},
        {"Snes9x RAM block of 131,071 bytes", [=] { return fb::Snes9xStream(fb::Filler(131071, 1)); }},
        {"Snes9x RAM block of 131,073 bytes", [=] { return fb::Snes9xStream(fb::Filler(131073, 1)); }},
        {"Snes9x version 13", [=] { return Patch(snes9x, 9, FromString("0013")); }},
        {"Snes9x version 0", [=] { return Patch(snes9x, 9, FromString("0000")); }},
        {"Snes9x version not digits", [=] { return Patch(snes9x, 9, FromString("00x2")); }},
        {"Snes9x no line feed", [=] { return Patch(snes9x, 13, FromString(" ")); }},
        {"Snes9x block length not digits", [=] { return Patch(snes9x, 18, FromString("00+028")); }},
        {"Snes9x block length zero", [=] { return Patch(snes9x, 18, FromString("000000")); }},
        {"Snes9x block without its colon", [=] { return Patch(snes9x, 24, FromString(";")); }},
        {"Snes9x block length past the end", [=] { return Patch(snes9x, 18, FromString("999999")); }},
        {"Snes9x no RAM block",
         [=] { return Appended(fb::Snes9xHeader(12), fb::Snes9xBlock("VRA", fb::Filler(0x10000, 1))); }},

        {"RASTATE version 2", [=] { return Patch(rastate, 7, {2}); }},
        {"RASTATE MEM length past the end", [=] { return PatchLe32(rastate, 12, 0x01000000); }},
        {"RASTATE END only", [=] { return fb::RastateBlocks({}); }},
        {"RASTATE MEM after END",
         [=] { return Appended(fb::RastateBlocks({}), Bytes(rastate.begin() + 8, rastate.end())); }},
        {"RASTATE cut inside MEM", [=] { return Cut(rastate, 100000); }},
        {"RASTATE of an unknown core", [=] { return fb::Rastate(fb::Filler(300000, 1)); }},
        {"RASTATE of a damaged Snes9x stream", [=] { return fb::Rastate(fb::Snes9xStream(fb::Filler(100, 1))); }},
        {"RASTATE of bsnes-mercury with 3,000 bytes SRAM",
         [=] { return fb::Rastate(fb::MercuryState(MercuryProfile::Accuracy, 3000, ram)); }},

        {"bsnes-mercury SRAM of 3,000 bytes", [=] { return fb::MercuryState(MercuryProfile::Balanced, 3000, ram); }},
        {"bsnes-mercury one byte short of the profile's size",
         [=] { return Cut(fb::MercuryState(MercuryProfile::Accuracy, 0, ram), 289683); }},
        {"bsnes-mercury one byte short of 2 KiB SRAM", [=] { return Cut(mercury, mercury.size() - 1); }},
        {"bsnes-mercury one byte past 2 KiB SRAM", [=] { return Appended(mercury, {0}); }},
        {"bsnes-mercury version 26", [=] { return PatchLe32(mercury, 4, 26); }},
        {"bsnes-mercury hash not hex", [=] { return Patch(mercury, 40, FromString("g")); }},
        {"bsnes-mercury unknown profile",
         [=] { return Patch(mercury, 584, FromString(std::string("Fast\0\0\0\0\0\0\0\0\0\0\0\0", 16))); }},
        {"bsnes-mercury profile name not ended", [=] { return Patch(mercury, 584, FromString("PerformancePerfo")); }},
        {"bsnes-mercury header only", [=] { return Cut(mercury, 600); }},

        {"Mednafen header only", [=] { return Cut(faust, 32); }},
        {"Mednafen cut in the preview", [=] { return Cut(faust, 100000); }},
        {"Mednafen cut in WRAM", [=] { return Cut(faust, 172124 + 131071); }},
        {"Mednafen total length past the end", [=] { return PatchLe32(faust, 20, faust.size() + 1); }},
        {"Mednafen preview larger than the state", [=] { return PatchLe32(faust, 24, 0x40000000); }},
        {"Mednafen version below 0x900", [=] { return PatchLe32(faust, 16, 0x800); }},
        {"Mednafen section length past the end", [=] { return PatchLe32(faust, faustSection + 32, 0x00800000); }},
        {"Mednafen WRAM length past its section", [=] { return PatchLe32(faust, faustSection + 36 + 15 + 5, 200000); }},
        {"Mednafen WRAM of 131,071 bytes", [=] { return fb::MednafenFaustState(fb::Filler(131071, 1)); }},
        {"Mednafen WRAM of 131,073 bytes", [=] { return fb::MednafenFaustState(fb::Filler(131073, 1)); }},
        {"Mednafen SNES section without WRAM",
         [=] {
             // The section's name is right but the variable is not: finding SNES alone must not
             // count as finding the RAM.
             return fb::MednafenState({{"SNES", {{"WRIO", fb::Filler(1, 1)}}}}, 0, 0);
         }},
        {"Mednafen other cores' sections only",
         [=] {
             // The reverse of the case before: a WRAM of the right size under another section's
             // name, so the variable's name alone must not be enough.
             return fb::MednafenState({{"MAIN", {{"WRAM", ram}}}}, 0, 0);
         }},
        {"Mednafen OmniCat too short for the RAM",
         [=] {
             Bytes omniCat = FromString("BST1");
             // Leaves 131071 bytes behind the 524, one short of the work RAM, with the signature
             // correct and the variable's stated size matching its data.
             omniCat.resize(524 + 131071, 1);
             return fb::MednafenState({{"DATA", {{"OmniCat", omniCat}}}}, 0, 0);
         }},
        {"Mednafen OmniCat without bsnes' signature",
         [=] { return Patch(snes, 32 + 256 * 224 * 3 + 36 + 12, FromString("XST1")); }},
    };
    for (const UnknownCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Refusal is an empty optional; an exception escaping from FindWorkRam would fail the test
        // as well.
        EXPECT_FALSE(Find(c.content()).has_value());
    }
}

}  // namespace
