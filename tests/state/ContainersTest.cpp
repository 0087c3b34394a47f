// The containers of bsnes (.bst, .bsz), higan, ares, Mesen 2 and
// RetroArch's RZIP version 2: recognised by content, decoded, encoded again
// the way they were written, and refused when damaged; and where every
// container keeps the cartridge's battery RAM. States come from
// tests/support/FormatBuilders; the expected bytes of the run-length code
// are written out by hand. Standard C++ and GoogleTest only: also built
// for Windows and run under Wine.

#include "state/CommandFile.h"
#include "state/Formats.h"
#include "state/GameCheck.h"
#include "state/formats/Rle.h"
#include "state/formats/StoredZip.h"
#include "tests/support/FormatBuilders.h"
#include "tests/support/SampleStates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace SaveState;
using FormatBuilders::Bytes;
namespace fb = FormatBuilders;
using Samples::Appended;
using Samples::Cut;
using Samples::Patched;
using Samples::PatchLe32;

// Copies exactly the characters the view covers and adds no terminating zero, so Text("AAAA") is
// four bytes.
Bytes Text(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// Joins the parts in the order given. A part may itself be a braced list of bytes, so a table row
// can put Le64(9) in front of packets written out by hand.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Lowest byte first: shifting by 8 * i and keeping the low byte turns 9 into 09 followed by seven
// zero bytes, the size field that opens the run-length coded data.
Bytes Le64(std::uint64_t value)
{
    Bytes out;
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return out;
}

// Reads four bytes, lowest first, through at(), so an offset past the end throws std::out_of_range
// instead of reading outside the vector.
std::uint32_t ReadLe32(const Bytes& b, std::size_t at)
{
    // The top byte is made unsigned before its shift. As a plain int, a value of 0x80 or more
    // shifted by 24 would reach the sign bit.
    return static_cast<std::uint32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16) |
           static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}

// ---------------------------------------------------------------- run-length code

struct RleCase {
    const char* name;
    Bytes data;
    // Bytes in one unit, the step in which literals and repeats are counted.
    std::size_t unit;
    // The shortest run, in units, that is coded as a repeat. A repeat's count is stored less this
    // number, so encoder and decoder must be given the same one.
    std::size_t minRun;
    Bytes coded;  // as bsnes codes it
};

// Each row pairs plain bytes with their one expected coding. The rows sit at the edges of the
// format: the shortest repeat, the longest repeat, the longest literal packet, wide units and
// empty input.
std::vector<RleCase> RleCases()
{
    Bytes distinct129;
    for (int i = 0; i < 129; ++i)
        distinct129.push_back(static_cast<std::uint8_t>(i));
    // The packet byte 0x7F announces 0x7F + 1 = 128 literals, the most one packet holds. The 129th
    // byte of the input, value 128, then needs a packet of its own: 0x00, 128.
    Bytes literal128{0x7F};
    literal128.insert(literal128.end(), distinct129.begin(), distinct129.begin() + 128);
    // A packet byte below 0x80 is followed by that many units plus one. From 0x80 up, the low
    // seven bits plus minRun tell how often the one unit after it repeats: 0x81 with minRun 4 is 1
    // + 4 = 5, and 0xFF is 127 + 4 = 131. The leading size counts bytes even when units are two
    // bytes wide, hence Le64(6) for three 16-bit units.
    return {
        {"literals, then a run of 5, then one", Text("abcAAAAAd"), 1, 4,
         Cat({Le64(9), {0x02, 'a', 'b', 'c', 0x81, 'A', 0x00, 'd'}})},
        {"a run of 4 is a repeat", Text("AAAA"), 1, 4, Cat({Le64(4), {0x80, 'A'}})},
        {"a run of 3 stays literal", Text("AAAb"), 1, 4, Cat({Le64(4), {0x03, 'A', 'A', 'A', 'b'}})},
        {"the longest repeat is 131", Bytes(131, 'A'), 1, 4, Cat({Le64(131), {0xFF, 'A'}})},
        {"132 equal bytes: 131 and a literal", Bytes(132, 'A'), 1, 4, Cat({Le64(132), {0xFF, 'A', 0x00, 'A'}})},
        {"135 equal bytes: 131 and a repeat of 4", Bytes(135, 'A'), 1, 4, Cat({Le64(135), {0xFF, 'A', 0x80, 'A'}})},
        {"129 literals: 128 and 1", distinct129, 1, 4, Cat({Le64(129), literal128, {0x00, 128}})},
        {"16-bit units, a run of 2",
         {0x34, 0x12, 0x34, 0x12, 0x01, 0x00},
         2,
         2,
         Cat({Le64(6), {0x80, 0x34, 0x12, 0x00, 0x01, 0x00}})},
        {"16-bit units, halves alike are no run",
         {0x11, 0x11, 0x11, 0x22},
         2,
         2,
         Cat({Le64(4), {0x01, 0x11, 0x11, 0x11, 0x22}})},
        {"nothing", {}, 1, 4, Le64(0)},
    };
}

TEST(ContainersTest, RunLengthCodeAsBsnesWritesIt)
{
    for (const RleCase& c : RleCases()) {
        SCOPED_TRACE(c.name);
        // Compared byte for byte, not merely decoded back: a coding that is valid but splits its
        // packets differently fails here.
        EXPECT_EQ(Rle::Encode(c.data, c.unit, c.minRun), c.coded);
        // Decoding starts from the handwritten bytes, not from the encoder's output, so an error
        // shared by both directions can't cancel out.
        EXPECT_EQ(Rle::Decode(c.coded, c.unit, c.minRun, MaxDecodedSize), c.data);
    }
    // Another valid coding of the same bytes decodes too.
    const Bytes state = fb::BsnesState(fb::TestRam(4));
    EXPECT_EQ(Rle::Decode(fb::RleLiterals(state), 1, 4, MaxDecodedSize), state);
    // The emulator's coding of a whole state, read by the independent decoder.
    EXPECT_EQ(fb::UnRle(Rle::Encode(state, 1, 4), 1, 4), state);
}

TEST(ContainersTest, DamagedRunLengthCodeIsRefused)
{
    struct Case {
        const char* name;
        Bytes coded;
        // The largest decoded size the decoder may accept for this row.
        std::size_t maxSize;
    };
    // Each row breaks one rule. In "packets end early" the byte 0x04 promises five literals and
    // four follow; in "packet past the size" 0x80 yields 4 bytes where 3 are stated; 0xE1 stands
    // for 0x61 + 4 = 101 bytes, which agrees with its stated size, so only the cap of 100 can
    // refuse it.
    const Case cases[] = {
        {"size cut short", {0x03, 0, 0, 0, 0, 0, 0}, 100},
        {"packets end early", Cat({Le64(5), {0x04, 'a', 'b', 'c', 'd'}}), 100},
        {"repeat without its unit", Cat({Le64(4), {0x80}}), 100},
        {"packet past the size", Cat({Le64(3), {0x80, 'A'}}), 100},
        {"byte after the last packet", Cat({Le64(4), {0x80, 'A', 0x00}}), 100},
        {"size above the cap by one", Cat({Le64(101), {0xE1, 'A'}}), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(Rle::Decode(c.coded, 1, 4, c.maxSize), EStateFormat);
    }
    // At the cap exactly it is taken.
    EXPECT_EQ(Rle::Decode(Cat({Le64(100), {0xE0, 'A'}}), 1, 4, 100), Bytes(100, 'A'));
    // 16-bit units: an odd size is no whole number of units.
    EXPECT_THROW(Rle::Decode(Cat({Le64(3), {0x00, 1, 2}}), 2, 2, 100), EStateFormat);
}

// ---------------------------------------------------------------- bsnes

const Bytes& Preview()
{
    static const Bytes preview = fb::Filler(999, 44);
    return preview;
}

// An archive of three states in which the RAM given goes into the last one, the entry opened when
// none is chosen. The other two hold different RAM, and the middle one another version and no
// preview, so taking the wrong entry shows up in the content.
Bytes Bsz(const Bytes& ram)
{
    return fb::ZipArchive({
        {"Quick/Slot 1.bst", fb::Bst(fb::BsnesState(fb::TestRam(1)), Preview())},
        {"Managed/Boss.bst", fb::Bst(fb::BsnesState(fb::TestRam(2), "115"), {})},
        {"Quick/Slot 2.bst", fb::Bst(fb::BsnesState(ram), Preview())},
    });
}

TEST(ContainersTest, BszListsItsStatesInOrderAndOpensTheLast)
{
    const Bytes raw = Bsz(fb::TestRam(3));
    ASSERT_EQ(DetectCompression(raw), Compression::Bsz);
    // No entry is named here, so the choice falls to the default: the last of the three, index 2.
    const DecodedState state(raw);
    EXPECT_EQ(state.entries(), (std::vector<std::string>{"Quick/Slot 1.bst", "Managed/Boss.bst", "Quick/Slot 2.bst"}));
    EXPECT_EQ(state.entry(), 2u);
    EXPECT_EQ(state.content(), fb::BsnesState(fb::TestRam(3)));
    // Any other entry when chosen.
    EXPECT_EQ(DecodedState(raw, 1).content(), fb::BsnesState(fb::TestRam(2), "115"));
    // Three entries have the indices 0 to 2, so 3 is the first that must be refused.
    EXPECT_THROW(DecodedState(raw, 3), EStateFormat);
    // Entries of other names are no states.
    const Bytes mixed = fb::ZipArchive(
        {{"Quick/Slot 1.bst", fb::Bst(fb::BsnesState(fb::TestRam(1)), {})}, {"notes.txt", Text("hello")}});
    EXPECT_EQ(DecodedState(mixed).entries(), (std::vector<std::string>{"Quick/Slot 1.bst"}));
}

// Each new container: recognised, its RAM where the emulator keeps it.
struct FoundCase {
    const char* name;
    // A function instead of the bytes themselves, so that each file is built when its row is
    // reached and need not be held in memory with all the others.
    std::function<Bytes()> file;
    Compression compression;
    Emulator emulator;
    // Counted in the decoded content, not in the packed file.
    std::size_t ramOffset;
};

std::vector<FoundCase> FoundCases()
{
    // Captured by value in the functions below, because they are called after this function has
    // returned and its local is gone.
    const Bytes ram = fb::TestRam(3);
    // In the bsnes rows the cartridge RAM starts at 558 and 86 bytes lie between its end and the
    // work RAM: 558 + 2048 + 86 = 2692, with 8 KiB 8836, with none 644. RetroArch puts 16 bytes in
    // front of the core's state, which the sums with 16 show. The PAL row replaces the frequency
    // at 558 + 2048 + 48 = 2654.
    std::vector<FoundCase> cases{
        {"bsnes .bsz", [=] { return Bsz(ram); }, Compression::Bsz, Emulator::Bsnes, 2692},
        {"bsnes .bsz, deflated entries",
         [=] {
             // With deflated entries the archive has to be unpacked twice over, first the zip
             // entry and then the run-length code. The RAM's offset stays the same because it
             // counts from the decoded state.
             return fb::ZipArchive({{"Quick/Slot 3.bst", fb::Bst(fb::BsnesState(ram), Preview())}}, true);
         },
         Compression::Bsz, Emulator::Bsnes, 2692},
        {"bsnes .bst 115.1", [=] { return fb::Bst(fb::BsnesState(ram), Preview()); }, Compression::Bst, Emulator::Bsnes,
         2692},
        {"bsnes .bst 115, no preview", [=] { return fb::Bst(fb::BsnesState(ram, "115"), {}); }, Compression::Bst,
         Emulator::Bsnes, 2692},
        {"bsnes in RetroArch, RZIP", [=] { return fb::RetroArchFile(fb::BsnesState(ram), true); }, Compression::Rzip,
         Emulator::RetroArch, 16 + 2692},
        // The cartridge RAM's size: the CPU's frequency 48 bytes after it.
        {"bsnes .bst, 8 KiB cartridge RAM", [=] { return fb::Bst(fb::BsnesState(ram, "115.1", 8192), {}); },
         Compression::Bst, Emulator::Bsnes, 8836},
        {"bsnes .bst, 128 KiB cartridge RAM", [=] { return fb::Bst(fb::BsnesState(ram, "115.1", 131072), {}); },
         Compression::Bst, Emulator::Bsnes, 131716},
        {"bsnes .bst, no cartridge RAM", [=] { return fb::Bst(fb::BsnesState(ram, "115.1", 0), {}); }, Compression::Bst,
         Emulator::Bsnes, 644},
        {"bsnes .bst, PAL", [=] { return fb::Bst(PatchLe32(fb::BsnesState(ram), 2654, 21281370), {}); },
         Compression::Bst, Emulator::Bsnes, 2692},
        {"bsnes in RetroArch, 8 KiB cartridge RAM, plain",
         [=] { return fb::RetroArchFile(fb::BsnesState(ram, "115.1", 8192), false); }, Compression::None,
         Emulator::RetroArch, 16 + 8836},
        {"Mesen 2 format 4, packed", [=] { return fb::MesenState(ram, 4, true); }, Compression::Mesen, Emulator::Mesen,
         101},
        {"Mesen 2 format 4, plain", [=] { return fb::MesenState(ram, 4, false); }, Compression::None, Emulator::Mesen,
         101},
        {"Mesen 2 format 3, packed", [=] { return fb::MesenState(ram, 3, true); }, Compression::Mesen, Emulator::Mesen,
         141},
        {"Mesen 2 format 3, plain", [=] { return fb::MesenState(ram, 3, false); }, Compression::None, Emulator::Mesen,
         141},
    };
    // higan: the thread's numbers 16 bytes wide (GCC, Clang) or 8 (MSVC);
    // the CPU's frequency after the cartridge RAM tells both.
    cases.push_back({"higan", [=] { return fb::HiganState(ram, 16); }, Compression::None, Emulator::Higan, 2727});
    // The narrower numbers bring the work RAM 24 bytes forward, from 2727 to 2703. The cartridge
    // RAM lies before them and stays at 557.
    cases.push_back(
        {"higan, MSVC build", [=] { return fb::HiganState(ram, 8); }, Compression::None, Emulator::Higan, 2703});
    // 6144 bytes more cartridge RAM than the row of 2727 moves the work RAM by as much: 2727 +
    // 6144 = 8871.
    cases.push_back({"higan, 8 KiB cartridge RAM", [=] { return fb::HiganState(ram, 16, 8192); }, Compression::None,
                     Emulator::Higan, 8871});
    // Without cartridge RAM the frequency lies directly at 557 + 48, and the work RAM at 557 + 98
    // = 655.
    cases.push_back({"higan, MSVC build, no cartridge RAM", [=] { return fb::HiganState(ram, 8, 0); },
                     Compression::None, Emulator::Higan, 655});
    // 2653 is 557 + 2048 + 48, the place of the frequency after 2 KiB of cartridge RAM. Only its
    // low four bytes are replaced; the upper ones must stay zero for the number to be accepted.
    cases.push_back({"higan, PAL", [=] { return PatchLe32(fb::HiganState(ram, 16), 2653, 21281370); },
                     Compression::None, Emulator::Higan, 2727});
    // ares 126 (it writes "125"): the work RAM follows the cartridge RAM,
    // whose size the file's length gives.
    cases.push_back({"ares 125, 2 KiB cartridge RAM", [=] { return fb::AresState(ram, "125"); }, Compression::None,
                     Emulator::Ares, 2699});
    cases.push_back({"ares 125, 8 KiB cartridge RAM", [=] { return fb::AresState(ram, "125", 8192); },
                     Compression::None, Emulator::Ares, 8843});
    // The sum behind these rows is 553 + cartridge RAM + 98, here 553 + 1024 + 98 = 1675.
    cases.push_back({"ares 125, 1 KiB cartridge RAM", [=] { return fb::AresState(ram, "125", 1024); },
                     Compression::None, Emulator::Ares, 1675});
    cases.push_back({"ares 125, 128 KiB cartridge RAM", [=] { return fb::AresState(ram, "125", 131072); },
                     Compression::None, Emulator::Ares, 131723});
    // The later layouts (a boolean more after the description): the
    // cartridge RAM's size from the CPU thread's frequency after it, NTSC or
    // PAL, for every version they write.
    const struct {
        const char* name;
        const char* version;
    } later[] = {{"ares 127", "127"},       {"ares 128", "128"},   {"ares 129", "129"},
                 {"ares 130", "130"},       {"ares 131", "131"},   {"ares v131", "v131"},
                 {"ares v143.1", "v143.1"}, {"ares v144", "v144"}, {"ares v146", "v146"}};
    for (const auto& l : later) {
        // The function keeps a copy of this pointer. It points to a string literal, which lives as
        // long as the program, while the table itself ends with this function.
        const char* version = l.version;
        // One byte further than 2699 in the earlier layout, for the additional boolean: 554 + 2048
        // + 98 = 2700.
        cases.push_back({l.name, [=] { return fb::AresState(ram, version); }, Compression::None, Emulator::Ares, 2700});
    }
    cases.push_back({"ares v146, 8 KiB cartridge RAM", [=] { return fb::AresState(ram, "v146", 8192); },
                     Compression::None, Emulator::Ares, 8844});
    cases.push_back({"ares v146, no cartridge RAM", [=] { return fb::AresState(ram, "v146", 0); }, Compression::None,
                     Emulator::Ares, 652});
    cases.push_back({"ares v146, 128 KiB cartridge RAM", [=] { return fb::AresState(ram, "v146", 131072); },
                     Compression::None, Emulator::Ares, 131724});
    // The frequency lies 48 bytes after the cartridge RAM, which starts at 554 in this layout. The
    // offset is left as a sum to show its parts.
    cases.push_back({"ares v146, PAL", [=] { return PatchLe32(fb::AresState(ram, "v146"), 554 + 2048 + 48, 21281370); },
                     Compression::None, Emulator::Ares, 2700});
#ifdef KESTROVE_HAVE_ZSTD
    // Built only with zstd, which the chunks need. The 16 bytes in front of the core's state are
    // part of the expected offset.
    cases.push_back({"RetroArch RZIP 2, Snes9x core", [=] { return fb::Rzip2(fb::Rastate(fb::Snes9xStream(ram, 12))); },
                     Compression::Rzip, Emulator::RetroArch, 68152});
#endif
    return cases;
}

TEST(ContainersTest, FindsTheWorkRamOfEveryNewContainer)
{
    // The same seed as in FoundCases, so that the bytes found can be compared with those put in.
    const Bytes ram = fb::TestRam(3);
    for (const FoundCase& c : FoundCases()) {
        SCOPED_TRACE(c.name);
        const Bytes file = c.file();
        // A failed ASSERT leaves the whole test, not just this round of the loop, so the rows
        // after it are then not checked. It is used where going on would make no sense.
        ASSERT_EQ(DetectCompression(file), c.compression);
        const DecodedState state(file);
        const Recognition& found = state.recognition();
        EXPECT_EQ(found.compression, c.compression);
        EXPECT_EQ(found.emulator, c.emulator);
        EXPECT_EQ(found.ramOffset, c.ramOffset);
        // The write mode follows from the packing alone: a plain file can be changed in place, a
        // packed one has to be encoded anew and replaced.
        EXPECT_EQ(found.writeMode, c.compression == Compression::None ? WriteMode::InPlace : WriteMode::Replace);
        ASSERT_EQ(found.ramLength, 131072u);
        const Bytes& decoded = state.content();
        // Guards the iterators below: an offset too far back would otherwise form a range past the
        // end of the content.
        ASSERT_LE(found.ramOffset + found.ramLength, decoded.size());
        // The length alone would not reveal an offset a few bytes off. Comparing all 131,072 bytes
        // does.
        EXPECT_EQ(Bytes(decoded.begin() + static_cast<std::ptrdiff_t>(found.ramOffset),
                        decoded.begin() + static_cast<std::ptrdiff_t>(found.ramOffset + 131072)),
                  ram);
    }
}

// A state Debian's ares 126 wrote (2 KiB of cartridge RAM): the work RAM
// holds the test program's marker at $1000. (Not in the Windows build.)
#ifdef KESTROVE_ARES_STATE
TEST(ContainersTest, FindsTheWorkRamOfARealAresState)
{
    std::ifstream in(KESTROVE_ARES_STATE, std::ios::binary);
    ASSERT_TRUE(in);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Fixes which file the offsets below belong to. A state of another length would have its RAM
    // elsewhere.
    ASSERT_EQ(file.size(), 267996u);
    const DecodedState state(file);
    EXPECT_EQ(state.recognition().emulator, Emulator::Ares);
    EXPECT_EQ(state.recognition().writeMode, WriteMode::InPlace);
    // Fatal on a mismatch, since the marker is read at this same offset in the lines that follow.
    ASSERT_EQ(state.recognition().ramOffset, 2699u);
    const Bytes marker{0x5A, 0x77, 0x94, 0xB1, 0xCE, 0xEB, 0x08, 0x25};
    // The state is plain, so the file's own bytes can be indexed with the offset found: $1000 in
    // the work RAM is 2699 + 4096 = 6795 in the file.
    EXPECT_EQ(Bytes(file.begin() + 2699 + 0x1000, file.begin() + 2699 + 0x1008), marker);
}

// Its battery RAM: the test program copies the watched bytes to its start
// (lives 4, coins $17, ...), fills the rest of the first 256 bytes with i
// xor $C3, and ares fills what nobody wrote with $FF. Not the game's save
// files, so the other-game check says no.
TEST(ContainersTest, FindsTheBatteryRamOfARealAresState)
{
    std::ifstream in(KESTROVE_ARES_STATE, std::ios::binary);
    ASSERT_TRUE(in);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const DecodedState state(file);
    // It agrees with the work RAM's offset in the test above: 553 + 2048 + 98 = 2699.
    ASSERT_EQ(state.recognition().batteryOffset, 553u);
    ASSERT_EQ(state.recognition().batteryLength, 2048u);
    const Bytes watched{0x04, 0x17, 0x01, 0x01, 0x05, 0x03, 0x02, 0x01};
    EXPECT_EQ(Bytes(file.begin() + 553, file.begin() + 561), watched);
    // Byte 29 lies after the copied values, within the pattern: 29 xor $C3 is $DE. Together with
    // bytes 255, 256 and 2047 it checks both ends of the pattern and of the untouched rest.
    EXPECT_EQ(file[553 + 29], 29 ^ 0xC3);
    EXPECT_EQ(file[553 + 255], 255 ^ 0xC3);
    EXPECT_EQ(file[553 + 256], 0xFF);
    EXPECT_EQ(file[553 + 2047], 0xFF);
    EXPECT_FALSE(BatteryRamLooksLikeGame(ByteSpan(file).subspan(553, 2048)));
}
#endif

// A battery RAM of the given length: the game's three files empty, file 1
// written (a good copy and its backup), or file 2 damaged in both copies.
enum class SaveFiles { Empty, Good, Damaged };

// Each save file takes 143 bytes, 141 of data and a checksum word. The copies follow one another
// and the backups begin after three of them: file 1 at 0 and 3 * 143 = $1AD, file 2 at 143 = $08F
// and 4 * 143 = $23C. The length must be at least 715 for the damaged case, whose last copy ends
// there; nothing checks this.
Bytes BatteryRam(SaveFiles files, std::size_t length)
{
    // Data bytes 0, 1, ..., 140 (sum $268E) and the word $33CC: $5A5A.
    Bytes file(143);
    for (std::size_t i = 0; i < 141; ++i)
        file[i] = static_cast<std::uint8_t>(i);
    // The word is stored low byte first. It makes up the difference to the fixed total: $268E +
    // $33CC = $5A5A.
    file[141] = 0xCC;
    file[142] = 0x33;
    Bytes battery(length, 0);
    // Copies without a bounds check, so the offsets below rely on the length the caller chose.
    const auto put = [&battery](std::size_t at, const Bytes& bytes) {
        std::copy(bytes.begin(), bytes.end(), battery.begin() + static_cast<std::ptrdiff_t>(at));
    };
    if (files == SaveFiles::Good) {
        put(0x000, file);
        put(0x1AD, file);
    } else if (files == SaveFiles::Damaged) {
        // Turns the data byte 70 into 71, which raises the total to $5A5B while the stored word
        // stays. The change is made before both copies are placed, so the backup is no better than
        // the first copy.
        file[70] ^= 0x01;
        put(0x08F, file);
        put(0x23C, file);
    }
    return battery;
}

// Overwrites part of a state without changing its length. The state comes by value, so the
// caller's copy is left alone.
Bytes Put(Bytes state, std::size_t at, const Bytes& bytes)
{
    // std::copy would write past the end without a word, so a wrong offset in a table is turned
    // into an exception here.
    if (at + bytes.size() > state.size())
        throw std::invalid_argument("past the end");
    std::copy(bytes.begin(), bytes.end(), state.begin() + static_cast<std::ptrdiff_t>(at));
    return state;
}

// A ZSNES 1.43+ state: its header, the sound CPU's switch at 35, the battery
// RAM at 267,099 (199,919 with the sound CPU off), then the picture of
// 7,168 bytes when there is one.
Bytes ZsnesState(bool sound, const Bytes& battery, bool picture)
{
    // The length is given because it counts the two bytes after the text: 26 characters and 2 make
    // 28. The version's first digit is at index 23, which a case below changes.
    Bytes out = Text(std::string_view("ZSNES Save State File V143\x1a\x8f", 28));
    // Fills the space from the header's end to the battery RAM, so the 28 bytes already written
    // are taken off.
    const Bytes rest = fb::Filler((sound ? 267099 : 199919) - 28, 51);
    out.insert(out.end(), rest.begin(), rest.end());
    // Must come after the filler: before it the vector has only 28 bytes and index 35 doesn't
    // exist yet.
    out[35] = sound ? 1 : 0;
    out.insert(out.end(), battery.begin(), battery.end());
    if (picture) {
        const Bytes pixels = fb::Filler(7168, 52);
        out.insert(out.end(), pixels.begin(), pixels.end());
    }
    return out;
}

// Every container that keeps the cartridge's battery RAM: where it lies in
// the decoded content, and the other-game check on it (a damaged save file
// is another game's; a good or empty one passes).
struct BatteryCase {
    const char* name;
    // The file with the battery RAM given (of length bytes) in its place.
    std::function<Bytes(const Bytes& battery)> file;
    // Counted in the decoded content, with the 16 bytes that RetroArch puts in front included.
    std::size_t offset;
    // What the recognition must report and also how large a battery RAM the test hands to the
    // function above.
    std::size_t length;
};

std::vector<BatteryCase> BatteryCases()
{
    const Bytes ram = fb::TestRam(3);
    // There are two ways to place the battery RAM. Builders that take b.size() lay the state out
    // around it, so everything after it moves; Put overwrites a region the built state already
    // has, so the row's length must match what that state was built with, as 8192 does for the
    // bsnes-mercury Balanced row.
    std::vector<BatteryCase> cases{
        {"ZSNES", [](const Bytes& b) { return ZsnesState(true, b, false); }, 267099, 2048},
        {"ZSNES, with a picture", [](const Bytes& b) { return ZsnesState(true, b, true); }, 267099, 2048},
        {"ZSNES, sound CPU off", [](const Bytes& b) { return ZsnesState(false, b, false); }, 199919, 2048},
        {"ZSNES, 8 KiB with a picture", [](const Bytes& b) { return ZsnesState(true, b, true); }, 267099, 8192},
        {"Snes9x v12, gzip", [=](const Bytes& b) { return fb::Gzip(Put(fb::Snes9xStream(ram, 12), 199219, b)); },
         199219, 131072},
        {"Snes9x v11, plain", [=](const Bytes& b) { return Put(fb::Snes9xStream(ram, 11), 199195, b); }, 199195,
         131072},
        {"RetroArch, Snes9x core, RZIP",
         [=](const Bytes& b) { return fb::RetroArchFile(Put(fb::Snes9xStream(ram, 12), 199219, b), true); },
         16 + 199219, 131072},
        {"RetroArch, bsnes-mercury Balanced, 8 KiB",
         [=](const Bytes& b) {
             return fb::RetroArchFile(Put(fb::MercuryState(fb::MercuryProfile::Balanced, 8192, ram), 600, b), false);
         },
         16 + 600, 8192},
        {"RetroArch, bsnes-mercury Accuracy, RZIP",
         [=](const Bytes& b) {
             return fb::RetroArchFile(Put(fb::MercuryState(fb::MercuryProfile::Accuracy, 2048, ram), 600, b), true);
         },
         16 + 600, 2048},
        {"RetroArch, bsnes core, RZIP",
         [=](const Bytes& b) { return fb::RetroArchFile(fb::BsnesState(ram, "115.1", b.size(), b), true); }, 16 + 558,
         2048},
        {"Mednafen snes_faust, gzip",
         [=](const Bytes& b) { return fb::Gzip(Put(fb::MednafenFaustState(ram), 435933, b)); }, 435933, 2048},
        {"bsnes .bst", [=](const Bytes& b) { return fb::Bst(fb::BsnesState(ram, "115", b.size(), b), Preview()); }, 558,
         2048},
        {"bsnes .bsz",
         [=](const Bytes& b) {
             // The battery RAM under test is only in the second entry, the one opened by default.
             return fb::ZipArchive({{"Quick/Slot 1.bst", fb::Bst(fb::BsnesState(fb::TestRam(1)), {})},
                                    {"Quick/Slot 2.bst", fb::Bst(fb::BsnesState(ram, "115.1", b.size(), b), {})}});
         },
         558, 2048},
        {"bsnes .bst, 8 KiB", [=](const Bytes& b) { return fb::Bst(fb::BsnesState(ram, "115.1", b.size(), b), {}); },
         558, 8192},
        {"ares 126", [=](const Bytes& b) { return fb::AresState(ram, "125", b.size(), b); }, 553, 2048},
        {"higan", [=](const Bytes& b) { return fb::HiganState(ram, 16, b.size(), b); }, 557, 2048},
        {"higan, MSVC build, 8 KiB", [=](const Bytes& b) { return fb::HiganState(ram, 8, b.size(), b); }, 557, 8192},
        {"ares 126, 8 KiB", [=](const Bytes& b) { return fb::AresState(ram, "125", b.size(), b); }, 553, 8192},
        {"Mesen 2 format 4, packed", [=](const Bytes& b) { return fb::MesenState(ram, 4, true, b); }, 131190, 2048},
        {"Mesen 2 format 3, plain", [=](const Bytes& b) { return fb::MesenState(ram, 3, false, b); }, 131230, 2048},
    };
#ifdef KESTROVE_HAVE_ZSTD
    // The same core state as in the RZIP row above, packed with zstd, so the offset in the decoded
    // content is the same 199,235.
    cases.push_back({"RetroArch RZIP 2, Snes9x core",
                     [=](const Bytes& b) { return fb::Rzip2(fb::Rastate(Put(fb::Snes9xStream(ram, 12), 199219, b))); },
                     16 + 199219, 131072});
#endif
    return cases;
}

// A ZSNES state is recognised from its start and its size alone (read in
// place): the battery RAM's place comes from there too. Old states, and
// lengths that leave no cartridge RAM size or two, keep it unknown.
TEST(ContainersTest, ZsnesBatteryRamFromTheHeadAndTheSize)
{
    struct Case {
        const char* name;
        Bytes file;
        std::size_t offset;
        std::size_t length;
    };
    const Bytes two(2048, 0);
    // What remains of the size after the fixed part must be a cartridge RAM size, either directly
    // or once the picture's 7168 bytes are taken off, and only one of the two may fit. 9216 fits
    // only as 2048 + 7168. 8192 fits as itself and as 1024 + 7168, so it stays unknown, and 3072
    // fits neither way. An unknown place is reported as offset and length 0.
    const Case cases[] = {
        {"2 KiB", ZsnesState(true, two, false), 267099, 2048},
        {"2 KiB and a picture", ZsnesState(true, two, true), 267099, 2048},
        {"sound CPU off", ZsnesState(false, two, true), 199919, 2048},
        {"128 KiB", ZsnesState(true, Bytes(131072, 0), false), 267099, 131072},
        {"3 KiB", ZsnesState(true, Bytes(3072, 0), false), 0, 0},
        {"512 bytes", ZsnesState(true, Bytes(512, 0), false), 0, 0},
        {"none", ZsnesState(true, {}, false), 0, 0},
        {"8 KiB, or 1 KiB and a picture", ZsnesState(true, Bytes(8192, 0), false), 0, 0},
        {"version 0.6", Patched(ZsnesState(true, two, false), 23, '0'), 0, 0},
        {"one byte more", Appended(ZsnesState(true, two, false), {0}), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 36 bytes are just enough to include the sound CPU's switch at 35. The file's full size
        // is passed separately, since the battery RAM's place can't be told from the head alone.
        const std::optional<Recognition> found = RecogniseHead(ByteSpan(c.file).first(36), c.file.size());
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->emulator, Emulator::Zsnes);
        // Expected in every row, also where the battery RAM is unknown: failing to place the one
        // must not cost the other.
        EXPECT_EQ(found->ramOffset, 0xC13u);
        EXPECT_EQ(found->batteryOffset, c.offset);
        EXPECT_EQ(found->batteryLength, c.length);
        // Opening the complete file has to give the same answer as the head and the size did.
        EXPECT_EQ(DecodedState(c.file).recognition().batteryLength, c.length);
    }
}

// The same through the file the editor opens: a ZSNES state is read in
// place, its battery RAM from the file.
TEST(ContainersTest, ZsnesBatteryRamIsReadFromTheFile)
{
    // The name depends only on the test's random seed, so a folder left by an earlier run may be
    // met again. create_directories accepts one that exists.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("kestrove-containers-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    Bytes battery = BatteryRam(SaveFiles::Good, 2048);
    // Lies far behind the save files, the last of which ends at 572 here, and differs from the
    // zeros around it, so a read that stops early is noticed.
    battery[2047] = 0x5C;  // the last byte read too
    const struct {
        const char* name;
        Bytes file;
        // Empty when the size leaves the battery RAM unknown: the file must still open, and report
        // none.
        std::optional<Bytes> battery;
    } cases[] = {
        {"2 KiB and a picture", ZsnesState(true, battery, true), battery},
        {"3 KiB", ZsnesState(true, Bytes(3072, 0), false), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = folder / "mario.zst";
        {
            // The inner block ends the stream's life, which flushes and closes the file before it
            // is opened again below. Truncating matters because both cases use the same name and
            // the second file is the shorter one.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(c.file.data()), static_cast<std::streamsize>(c.file.size()));
        }
        const CommandFile file(path, CommandFile::Access::Read);
        EXPECT_EQ(file.BatteryRam(), c.battery);
    }
    // The checks in the loop are of the EXPECT kind, so a failed comparison still gets here and
    // the folder is removed.
    std::filesystem::remove_all(folder);
}

TEST(ContainersTest, EveryBatteryRamIsFoundAndChecked)
{
    for (const BatteryCase& c : BatteryCases()) {
        // Every container is run with all three contents. The place must be found each time,
        // whatever the content; only the verdict of the other-game check changes, and it turns on
        // damage, not on whether a file was saved.
        for (const auto& [files, looksLikeGame] : {std::pair{SaveFiles::Good, true}, std::pair{SaveFiles::Empty, true},
                                                   std::pair{SaveFiles::Damaged, false}}) {
            SCOPED_TRACE(std::string(c.name) + (files == SaveFiles::Good    ? ", good save file"
                                                : files == SaveFiles::Empty ? ", empty"
                                                                            : ", damaged save file"));
            const Bytes battery = BatteryRam(files, c.length);
            const DecodedState state(c.file(battery));
            const Recognition& found = state.recognition();
            EXPECT_EQ(found.batteryOffset, c.offset);
            ASSERT_EQ(found.batteryLength, c.length);
            // Comes before the span is cut out, so that a wrong offset fails the test instead of
            // reaching outside the content.
            ASSERT_LE(found.batteryOffset + found.batteryLength, state.content().size());
            const ByteSpan kept = ByteSpan(state.content()).subspan(found.batteryOffset, found.batteryLength);
            // Shows that the span is the very RAM put in. The verdict below would not: an empty
            // battery RAM passes the check from many places of zeros.
            EXPECT_TRUE(std::equal(kept.begin(), kept.end(), battery.begin(), battery.end()));
            EXPECT_EQ(BatteryRamLooksLikeGame(kept), looksLikeGame);
        }
    }
}

// Versions and layouts nobody wrote, and states one byte too short.
TEST(ContainersTest, UnknownBsnesHiganAndAresLayoutsHaveNoWorkRam)
{
    const Bytes ram = fb::TestRam(3);
    // The accepted states that most rows below start from. Each row changes one thing, so the
    // refusal can be traced to it.
    const Bytes bsnes = fb::BsnesState(ram);
    const Bytes ares = fb::AresState(ram, "125");
    const Bytes aresLater = fb::AresState(ram, "v146");
    const Bytes higan = fb::HiganState(ram, 16);
    const Bytes higanMsvc = fb::HiganState(ram, 8);
    struct Case {
        const char* name;
        Bytes state;
    };
    // A bsnes or higan state holds its own size at offset 4, so rows that cut one correct that
    // field too; otherwise the size would be refused before the missing RAM byte counted. The rows
    // with the frequency also after 1 KiB write a second valid number inside the 2 KiB of
    // cartridge RAM, for bsnes at 558 + 1024 + 48 = 1630. Then 1 KiB and 2 KiB both fit and
    // neither may be chosen. higan's number is 16 bytes wide, hence four patches.
    const Case cases[] = {
        {"bsnes 114", fb::BsnesState(ram, "114")},
        {"bsnes with a wrong size", PatchLe32(bsnes, 4, static_cast<std::uint32_t>(bsnes.size() + 1))},
        {"bsnes version with bytes after its end", Patched(bsnes, 8 + 6, 'x')},
        {"bsnes ending inside the RAM", PatchLe32(Cut(bsnes, 2692 + 131071), 4, 2692 + 131071)},
        // No cartridge RAM size puts the CPU's frequency where it belongs,
        // or two do.
        {"bsnes, 3 KiB cartridge RAM", fb::BsnesState(ram, "115.1", 3072)},
        {"bsnes, 512 bytes of cartridge RAM", fb::BsnesState(ram, "115.1", 512)},
        {"bsnes, 256 KiB cartridge RAM", fb::BsnesState(ram, "115.1", 262144)},
        {"bsnes, a frequency one above NTSC's", PatchLe32(bsnes, 2654, 21477273)},
        {"bsnes, a frequency one below PAL's", PatchLe32(bsnes, 2654, 21281369)},
        {"bsnes, the frequency also after 1 KiB", PatchLe32(bsnes, 558 + 1024 + 48, 21477272)},
        // higan: only its synchronised slots, of its one version, whose
        // CPU frequency fits one layout and one cartridge RAM size.
        {"higan not synchronised", Patched(higan, 8, 0)},
        {"higan 114", Patched(higan, 11, '4')},
        {"higan with a wrong size", PatchLe32(higan, 4, static_cast<std::uint32_t>(higan.size() - 1))},
        {"higan, 3 KiB cartridge RAM", fb::HiganState(ram, 16, 3072)},
        {"higan, a frequency one below NTSC's", PatchLe32(higan, 2653, 21477272)},
        {"higan, the frequency's upper half not zero", Patched(higan, 2653 + 8, 1)},
        {"higan MSVC build, a wrong scalar", PatchLe32(higanMsvc, 2653 + 8, 0)},
        {"higan, the frequency also after 1 KiB",
         PatchLe32(PatchLe32(PatchLe32(PatchLe32(higan, 1629, 21477273), 1633, 0), 1637, 0), 1641, 0)},
        {"higan ending inside the RAM", PatchLe32(Cut(higan, 2727 + 131071), 4, 2727 + 131071)},
        {"ares 124", fb::AresState(ram, "124")},
        {"ares v147", fb::AresState(ram, "v147")},
        {"ares with a boolean of 2", Patched(ares, 4, 2)},
        {"ares ending inside the RAM", Cut(ares, 2699 + 131071)},
        // The cartridge RAM's size comes from the length: one that no
        // cartridge has, or a state cut short or grown, is refused.
        {"ares 125, 3 KiB cartridge RAM", fb::AresState(ram, "125", 3072)},
        {"ares 125, 512 bytes of cartridge RAM", fb::AresState(ram, "125", 512)},
        {"ares 125, no cartridge RAM", fb::AresState(ram, "125", 0)},
        {"ares 125, 256 KiB cartridge RAM", fb::AresState(ram, "125", 262144)},
        {"ares 125, one byte short", Cut(ares, ares.size() - 1)},
        {"ares 125, one byte more", Appended(ares, {0})},
        {"ares 125, ending where the RAM ends", Cut(ares, 2699 + 131072)},
        // Later layouts: only synchronised states, whose CPU frequency
        // fits one cartridge RAM size, holding the whole work RAM.
        {"ares v146 not synchronised", Patched(aresLater, 4, 0)},
        {"ares v146, 3 KiB cartridge RAM", fb::AresState(ram, "v146", 3072)},
        {"ares v146, 256 KiB cartridge RAM", fb::AresState(ram, "v146", 262144)},
        {"ares v146, a frequency one above NTSC's", PatchLe32(aresLater, 554 + 2048 + 48, 21477274)},
        {"ares v146, the frequency's upper half not zero", Patched(aresLater, 554 + 2048 + 48 + 4, 1)},
        {"ares v146, the frequency also after 1 KiB",
         PatchLe32(PatchLe32(aresLater, 554 + 1024 + 48, 21477273), 554 + 1024 + 48 + 4, 0)},
        {"ares v146, ending inside the RAM", Cut(aresLater, 2700 + 131071)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(FindWorkRam(c.state).has_value());
    }
    // The counterparts of the cut rows: with one byte more the work RAM is whole and is found,
    // though nothing follows it. The ares 125 layout is not among them, because it takes the
    // cartridge RAM's size from the length and needs the complete state.
    EXPECT_TRUE(FindWorkRam(PatchLe32(Cut(bsnes, 2692 + 131072), 4, 2692 + 131072)).has_value());
    EXPECT_TRUE(FindWorkRam(PatchLe32(Cut(higan, 2727 + 131072), 4, 2727 + 131072)).has_value());
    EXPECT_TRUE(FindWorkRam(Cut(aresLater, 2700 + 131072)).has_value());
}

// ---------------------------------------------------------------- written back

TEST(ContainersTest, BszWrittenBackKeepsEveryOtherEntryAndStaysStored)
{
    const Bytes raw = Bsz(fb::TestRam(3));
    DecodedState state(raw);
    // The exclusive or with a value other than zero is certain to change the byte, whatever the
    // RAM holds there.
    state.content()[2692 + 0x0DBE] ^= 0x5A;
    // Copied before encoding, as the reference for everything read back below.
    const Bytes decoded = state.content();
    const Bytes encoded = state.Encode();

    const auto before = fb::ZipEntries(raw);
    const auto after = fb::ZipEntries(encoded);  // checks every CRC and size
    ASSERT_EQ(after.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(after[i].first, before[i].first);
    // The untouched entries are compared in their coded form, so decoding them and coding them
    // again in another way would be noticed.
    EXPECT_EQ(after[0].second, before[0].second);
    EXPECT_EQ(after[1].second, before[1].second);
    // The edited entry: its state coded again, its preview byte for byte.
    const Bytes& bst = after[2].second;
    EXPECT_EQ(fb::UnBst(bst), decoded);
    // The preview closes the .bst, so it is found from the end. The length of the coded state
    // before it may have changed.
    EXPECT_EQ(Bytes(bst.end() - 999, bst.end()), Preview());
    EXPECT_EQ(ReadLe32(bst, 8), 999u);
    // Bytes before the edited entry's data are the original's; every entry
    // stays stored (method 0 in the local and the central header).
    for (const auto& archive : {raw, encoded}) {
        // The end record is 22 bytes long when the archive has no comment, and holds the central
        // directory's offset at 16.
        const std::size_t directory = ReadLe32(archive, archive.size() - 22 + 16);
        std::size_t at = directory;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(archive[at + 10], 0);
            // The central header points to the entry's local header. Both name the method, and
            // both must say stored, or readers that trust one or the other would disagree.
            const std::size_t local = ReadLe32(archive, at + 42);
            EXPECT_EQ(archive[local + 8], 0);
            // A central header is 46 bytes plus the name, whose length is at 28. The step leaves
            // out extra fields and comments and reads only the length's low byte, which suits
            // these archives with their 16-byte names.
            at += 46 + archive[at + 28];
        }
    }
    EXPECT_EQ(DecodedState(encoded).content(), decoded);
}

TEST(ContainersTest, EveryNewContainerIsWrittenTheWayItWas)
{
    struct Case {
        const char* name;
        Bytes raw;
        Compression compression;
        std::size_t keptPrefix;  // bytes of the file that must stay as they were
        // Decoders from the test support, so the result isn't judged only by the code that wrote
        // it.
        std::function<Bytes(const Bytes&)> decode;
    };
    const Bytes ram = fb::TestRam(6);
    const Bytes mesen4 = fb::MesenState(ram, 4, true);
    const Bytes mesen3 = fb::MesenState(ram, 3, true);
    // The kept prefix ends where the edit may first show. In a .bst that is the coded state's
    // length at 4; in a .bsz the first local header's CRC at 14; in a Mesen file the flag byte,
    // after which the sizes and the packed body come. Format 3 has 40 bytes more before it: 62 +
    // 40 = 102.
    std::vector<Case> cases{
        {"bsnes .bst", fb::Bst(fb::BsnesState(ram), Preview()), Compression::Bst, 4, fb::UnBst},
        {"bsnes .bsz, deflated entry", fb::ZipArchive({{"Quick/Slot 1.bst", fb::Bst(fb::BsnesState(ram), {})}}, true),
         Compression::Bsz, 14, fb::UnBsz},
        // Header, screenshot and ROM name up to the flag byte.
        {"Mesen 2 format 4", mesen4, Compression::Mesen, 62, fb::MesenUnpacked},
        {"Mesen 2 format 3", mesen3, Compression::Mesen, 102, fb::MesenUnpacked},
    };
#ifdef KESTROVE_HAVE_ZSTD
    // Chunks smaller than RetroArch's own are written back at its size
    // (the RZIP coding's rule): the signature stays.
    cases.push_back({"RZIP 2, small chunks", fb::Rzip2(fb::Rastate(fb::Snes9xStream(ram, 12)), 4096), Compression::Rzip,
                     8, fb::Unrzip2});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(DetectCompression(c.raw), c.compression);
        DecodedState state(c.raw);
        // Counted from the end, so one line serves containers of any layout. It needs a content of
        // at least 4000 bytes.
        state.content()[state.content().size() - 4000] ^= 0x55;
        const Bytes decoded = state.content();
        const Bytes encoded = state.Encode();
        ASSERT_EQ(DetectCompression(encoded), c.compression);
        EXPECT_EQ(Bytes(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(c.keptPrefix)),
                  Bytes(c.raw.begin(), c.raw.begin() + static_cast<std::ptrdiff_t>(c.keptPrefix)));
        EXPECT_EQ(c.decode(encoded), decoded);
        // Read a second time by the editor's own decoder, which must accept what its encoder
        // wrote.
        EXPECT_EQ(DecodedState(encoded).content(), decoded);
    }
}

// Mesen 2 packs with zlib at level 1: the rewritten body is what zlib
// makes of it at that level.
TEST(ContainersTest, MesenBodyIsPackedAtLevelOne)
{
    const Bytes raw = fb::MesenState(fb::TestRam(6), 4, true);
    // Nothing is edited, so the whole file must come out the same, sizes and header included.
    // Another compression level would still decode but give different bytes.
    EXPECT_EQ(DecodedState(raw).Encode(), raw);
}

// ---------------------------------------------------------------- refusals

TEST(ContainersTest, DamagedNewContainersAreRefused)
{
    const Bytes ram = fb::TestRam(3);
    const Bytes bst = fb::Bst(fb::BsnesState(ram), Preview());
    const Bytes bsz = Bsz(ram);
    const Bytes mesen = fb::MesenState(ram, 4, true);
    // After the flag byte a packed file has the unpacked size at 63 and the packed size at 67; the
    // cases below change these two.
    const std::size_t mesenFlag = 62;
    const std::size_t endRecord = bsz.size() - 22;
    // Each central header in this archive takes 62 bytes, 46 and a 16-byte name, so directory + 2
    // * 62 is the third entry's, the state that is opened. Within it the CRC is at 16, the size at
    // 24 and the local header's offset at 42; the local header has its CRC at 14.
    const std::size_t directory = ReadLe32(bsz, endRecord + 16);
    struct Case {
        const char* name;
        Bytes raw;
    };
    // Where a value is stored twice, the row decides which check is met: the CRC is changed in
    // both headers, so they agree and only the data contradicts them, while the size is changed in
    // one, so the headers contradict each other. The last row states a coded length of 10, the 8
    // bytes of size and one packet of 2, so its framing is right and the stated size is what is
    // refused.
    std::vector<Case> cases{
        {".bst one byte short", Cut(bst, bst.size() - 1)},
        {".bst one byte long", Appended(bst, {0})},
        {".bst state length past the end", PatchLe32(bst, 4, static_cast<std::uint32_t>(bst.size()))},
        {".bsz cut short", Cut(bsz, bsz.size() - 1)},
        {".bsz CRC wrong in both headers",
         PatchLe32(PatchLe32(bsz, directory + 2 * 62 + 16, 1), ReadLe32(bsz, directory + 2 * 62 + 42) + 14, 1)},
        {".bsz entry's data changed", Patched(bsz, bsz.size() - 22 - 3 * 62 - 1000, 0x00)},
        {".bsz end record's directory offset off by one",
         PatchLe32(bsz, endRecord + 16, static_cast<std::uint32_t>(directory + 1))},
        {".bsz central size differs from the local one",
         PatchLe32(bsz, directory + 2 * 62 + 24, ReadLe32(bsz, directory + 2 * 62 + 24) + 1)},
        {".bsz with a data descriptor flag", Patched(bsz, directory + 8, 0x08)},
        {".bsz without a .bst", fb::ZipArchive({{"readme.txt", Text("hello")}})},
        {".bsz with a damaged state", fb::ZipArchive({{"Quick/Slot 1.bst", Cut(bst, bst.size() - 1)}})},
        {"Mesen unpacked size one more", PatchLe32(mesen, mesenFlag + 1, ReadLe32(mesen, mesenFlag + 1) + 1)},
        {"Mesen unpacked size one less", PatchLe32(mesen, mesenFlag + 1, ReadLe32(mesen, mesenFlag + 1) - 1)},
        {"Mesen packed size one less", PatchLe32(mesen, mesenFlag + 5, ReadLe32(mesen, mesenFlag + 5) - 1)},
        {"Mesen byte after the body", Appended(mesen, {0})},
        {"Mesen body cut short", Cut(mesen, mesen.size() - 1)},
        {"Mesen unpacked size above 64 MiB", PatchLe32(mesen, mesenFlag + 1, 64 * 1024 * 1024 + 1)},
        {".bst stating 64 MiB and one byte",
         Cat({{0x00, 0x00, 0x22, 0x5A, 10, 0, 0, 0, 0, 0, 0, 0}, Le64(64 * 1024 * 1024 + 1), {0xFF, 'A'}})},
    };
#ifdef KESTROVE_HAVE_ZSTD
    const Bytes rzip2 = fb::Rzip2(fb::Rastate(fb::Snes9xStream(ram, 12)), 65536);
    // The first chunk's length is at 20 and its frame begins at 24, so the next chunk starts at 24
    // + firstChunk.
    const std::uint32_t firstChunk = ReadLe32(rzip2, 20);
    cases.push_back({"RZIP 2 chunk cut short", Cut(rzip2, rzip2.size() - 1)});
    // The stored length is raised by one to take in the added byte, so the chunks after it still
    // line up. Only a check that the frame fills its chunk can notice it.
    cases.push_back({"RZIP 2 frame with a byte after it, inside its length", [&] {
                         Bytes b(rzip2.begin(), rzip2.begin() + 24 + firstChunk);
                         b = PatchLe32(b, 20, firstChunk + 1);
                         b.push_back(0);
                         b.insert(b.end(), rzip2.begin() + 24 + firstChunk, rzip2.end());
                         return b;
                     }()});
    // A skippable frame (magic 0x184D2A50 to 0x184D2A5F, its length, its
    // bytes) after the chunk's frame, inside its length: libzstd would
    // decode the chunk and skip it; RetroArch writes one frame a chunk.
    for (const std::uint32_t magic : {0x184D2A50u, 0x184D2A5Fu}) {
        // Eight bytes of header, the magic and the length 4, then the four bytes of "kest": 12 in
        // all, which are added to the chunk's length below.
        const Bytes skippable = Cat({PatchLe32(PatchLe32(Bytes(8, 0), 0, magic), 4, 4), Text("kest")});
        Bytes b(rzip2.begin(), rzip2.begin() + 24 + firstChunk);
        b = PatchLe32(b, 20, firstChunk + static_cast<std::uint32_t>(skippable.size()));
        b.insert(b.end(), skippable.begin(), skippable.end());
        b.insert(b.end(), rzip2.begin() + 24 + firstChunk, rzip2.end());
        cases.push_back({magic == 0x184D2A50u ? "RZIP 2 frame and a skippable frame (0x184D2A50) inside its length"
                                              : "RZIP 2 frame and a skippable frame (0x184D2A5F) inside its length",
                         b});
    }
    // A full first chunk decodes to 65,536 bytes, one more than the 65,535 now stated as the chunk
    // size.
    cases.push_back({"RZIP 2 chunk larger than its chunk size", PatchLe32(rzip2, 8, 65535)});
    // A frame holds no checksum unless asked to: damage to its magic number.
    cases.push_back({"RZIP 2 frame damaged", Patched(rzip2, 24, 0x00)});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Compression compression = DetectCompression(c.raw);
        // The damage must leave the container recognisable. A file taken for a plain one would not
        // reach the decoder that this test is about.
        ASSERT_NE(compression, Compression::None);
        EXPECT_THROW(DecodedState{c.raw}, EStateFormat);
    }
}

TEST(ContainersTest, DamagedMesenBodiesHaveNoWorkRam)
{
    const Bytes plain = fb::MesenState(fb::TestRam(3), 4, false);
    // In the plain form the body follows the flag byte at 62 directly, without the two sizes.
    const std::size_t body = 63;
    // The first entry takes 12 bytes: a key of 6 with its closing zero, a length of 4 and a value
    // of 2. The RAM's key takes 22 more, so its length is at 63 + 34 = 97 and its data at 101, the
    // offset expected of format 4 above.
    const std::size_t ramSizeAt = body + 6 + 4 + 2 + 22;
    struct Case {
        const char* name;
        Bytes state;
    };
    // "The RAM twice" appends a copy of the entire entry, key, length and data, so the body is
    // well formed and only the repeated key is wrong. Cutting the last byte leaves the RAM whole,
    // yet the state is refused, since the entries must be readable up to the end.
    const Case cases[] = {
        {"a key with a blank", Patched(plain, body + 3, ' ')},
        {"a key with a byte above 126", Patched(plain, body + 3, 0x7F)},
        {"an empty key", Patched(plain, body, 0)},
        {"the RAM one byte short", PatchLe32(plain, ramSizeAt, 131071)},
        {"the last entry past the end", Cut(plain, plain.size() - 1)},
        {"no body", Cut(plain, body)},
        {"the RAM twice",
         Appended(plain, Bytes(plain.begin() + body + 12, plain.begin() + body + 12 + 22 + 4 + 131072))},
        {"console 1 (not the SNES)", PatchLe32(plain, 11, 1)},
        {"format 5", PatchLe32(plain, 7, 5)},
        {"format 2", PatchLe32(plain, 7, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(FindWorkRam(c.state).has_value());
    }
}

TEST(ContainersTest, StoredZipReplaceMovesEveryOffsetAfterTheEntry)
{
    const Bytes archive = fb::ZipArchive({{"a", Text("one")}, {"b", Text("two")}, {"c", Text("three")}});
    // "two" becomes ten bytes long, so the third entry, the central directory and the offsets that
    // point to them all have to move by 7.
    const Bytes longer = StoredZip::Replace(archive, 1, Text("twenty-two"));
    EXPECT_EQ(fb::ZipEntries(longer), (std::vector<std::pair<std::string, Bytes>>{
                                          {"a", Text("one")}, {"b", Text("twenty-two")}, {"c", Text("three")}}));
    EXPECT_EQ(longer.size(), archive.size() + 7);
    // The first entry is emptied, which moves everything behind it forward. An entry of no bytes
    // must remain in the list.
    const Bytes shorter = StoredZip::Replace(archive, 0, Text(""));
    EXPECT_EQ(fb::ZipEntries(shorter),
              (std::vector<std::pair<std::string, Bytes>>{{"a", Text("")}, {"b", Text("two")}, {"c", Text("three")}}));
    // A comment after the end record is kept.
    Bytes commented = PatchLe32(archive, archive.size() - 4, 0);
    // The length of "note". It has to match the bytes appended next, or the end record would not
    // reach the end of the file.
    commented[commented.size() - 2] = 4;
    commented = Appended(commented, Text("note"));
    // The last entry shrinks by four bytes, so the directory, the end record and the comment
    // behind it all move.
    const Bytes replaced = StoredZip::Replace(commented, 2, Text("3"));
    EXPECT_EQ(Bytes(replaced.end() - 4, replaced.end()), Text("note"));
    EXPECT_EQ(StoredZip::ReadEntries(replaced).size(), 3u);
}

}  // namespace
