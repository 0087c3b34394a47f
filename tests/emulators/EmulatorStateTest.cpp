// Kestrove against the real emulators. Our test program (testrom.s) runs in
// RetroArch with each bsnes-mercury core, in Mednafen with both SNES modules
// and in ares; the emulator saves a state, Kestrove's own code edits every
// field and one block flag, the emulator loads the edited state, and the .srm
// (ares: .ram) it writes at exit shows the work RAM as the game then sees it
// (the program copies the watched bytes into SRAM all the time). Only the emulated RAM
// counts: RetroArch reports a load as successful even when the core refused
// the state.
//
// Each case runs the emulator with a private configuration and home in a
// temporary folder of its own; nothing is written outside it. A missing
// emulator, core or assembler fails the case, naming what is missing.

#include <gtest/gtest.h>

#include "tests/emulators/EmulatorProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "state/CommandFile.h"
#include "state/GameCopies.h"
#include "state/SaveStateLayout.h"
#include "tests/support/FormatBuilders.h"
#include "tests/support/SampleStates.h"
#include "tests/support/StateFile.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// The test program (testrom.s)

// The bytes the program copies into SRAM, in SRAM order, with the values it
// puts there at power-on (testrom.s, WATCHED).
struct Watched {
    std::uint32_t address;
    std::uint8_t powerOn;
};
constexpr std::array<Watched, 29> WatchedBytes{{
    {0x0DBE, 0x04},  // lives
    {0x0DBF, 0x17},  // coins
    {0x0019, 0x01},  // Mario type
    {0x0DB8, 0x01},  // Mario type, copy
    {0x1F2E, 0x05},  // levels passed
    {0x0F31, 0x03},  // time
    {0x0F32, 0x02},
    {0x0F33, 0x01},
    {0x0F48, 0x09},  // bonus games
    {0x0DAE, 0x0F},  // brightness
    {0x0DBC, 0x02},  // spare item
    {0x0DC2, 0x02},  // spare item, copy
    {0x0DBA, 0x04},  // Yoshi
    {0x1F27, 0x00},  // green, yellow, blue, red blocks
    {0x1F28, 0x00},
    {0x1F29, 0x00},
    {0x1F2A, 0x00},
    {0x1B87, 0x00},  // save dialog
    // neighbours nobody edits
    {0x0018, 0xA1},
    {0x001A, 0xA2},
    {0x0DBD, 0xA3},
    {0x0DC0, 0xA4},
    {0x0F30, 0xA5},
    {0x0F34, 0xA6},
    {0x1B86, 0xA7},
    {0x1B88, 0xA8},
    {0x1F26, 0xA9},
    {0x1F2B, 0xAA},
    {0x1F2F, 0xAB},
}};

// The program draws byte i of $1000-$10FF as $5A + i * $1D: where the
// marker lies in a state tells where the work RAM lies.
constexpr std::uint32_t MarkerAddress = 0x1000;
Bytes Marker()
{
    Bytes marker(256);
    for (std::size_t i = 0; i < marker.size(); ++i)
        marker[i] = static_cast<std::uint8_t>(0x5A + i * 0x1D);
    return marker;
}

// What the test writes through Kestrove: every field (and its copy) and one
// block flag.
struct FieldEdit {
    SaveState::FieldId id;
    std::uint8_t value;
};
constexpr std::array<FieldEdit, 11> FieldEdits{{
    {SaveState::FieldId::TimeHundreds, 9},
    {SaveState::FieldId::TimeTens, 8},
    {SaveState::FieldId::TimeUnits, 7},
    {SaveState::FieldId::LevelsPassed, 0x60},
    {SaveState::FieldId::Lives, 0x62},
    {SaveState::FieldId::Coins, 0x2A},
    {SaveState::FieldId::MarioType, 3},
    {SaveState::FieldId::BonusGames, 0x33},
    {SaveState::FieldId::Brightness, 0x07},
    {SaveState::FieldId::SpareItem, 5},
    {SaveState::FieldId::Yoshi, 0x0A},
}};
constexpr SaveState::FlagId EditedFlag = SaveState::FlagId::RedBlocks;

// The work RAM the game must see after loading the edited state, by
// address; every other watched byte keeps its power-on value. The program
// starts in a level in Mario's turn, so every field goes into its live
// byte, Mario's copy and the progress image; Yoshi into $0DBA, $0DC1 and
// $13C7.
const std::map<std::uint32_t, std::uint8_t>& EditedRam()
{
    static const std::map<std::uint32_t, std::uint8_t> edited{
        {0x0F31, 9},    {0x0F32, 8},    {0x0F33, 7},    {0x1F2E, 0x60}, {0x1FD5, 0x60}, {0x0DBE, 0x62}, {0x0DB4, 0x62},
        {0x0DBF, 0x2A}, {0x0DB6, 0x2A}, {0x0019, 3},    {0x0DB8, 3},    {0x0F48, 0x33}, {0x0DAE, 0x07}, {0x0DC2, 5},
        {0x0DBC, 5},    {0x0DBA, 0x0A}, {0x0DC1, 0x0A}, {0x13C7, 0x0A}, {0x1F2A, 0x01}, {0x1FD1, 0x01},
    };
    return edited;
}

// Every field and one block flag, written as the editor writes them: into
// every copy the game keeps, for the turn and place the state holds.
std::vector<SaveState::RamWrite> KestroveEdits(const SaveState::CommandFile& file)
{
    const SaveState::Moment moment =
        SaveState::MomentOf([&file](std::uint32_t address) { return file.ReadRam(address); });
    std::vector<SaveState::RamWrite> writes;
    for (const FieldEdit& edit : FieldEdits)
        for (const SaveState::RamWrite& write : SaveState::FieldWrites(edit.id, edit.value, moment))
            writes.push_back(write);
    for (const SaveState::RamWrite& write : SaveState::FlagWrites(EditedFlag))
        writes.push_back(write);
    return writes;
}

fs::path TestRom(int sramKiB)
{
    return fs::path(KESTROVE_TEST_ROM_DIR) / ("kestrove-test-" + std::to_string(sramKiB) + "k.sfc");
}

// ---------------------------------------------------------------------------
// Files and bytes

using FormatBuilders::ReadLe32;
using Samples::ReadBytes;
using Samples::WriteBytes;

bool StartsWith(const Bytes& bytes, std::string_view prefix)
{
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::string Text(const Bytes& bytes, std::size_t at, std::size_t length)
{
    std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    return text.substr(0, text.find('\0'));
}

std::optional<std::size_t> Find(const Bytes& haystack, const Bytes& needle)
{
    const auto found = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
    if (found == haystack.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - haystack.begin());
}

// The test's own reading of the containers, to state the format facts
// independently of Kestrove's decoders: the tests' decoders
// (tests/support/FormatBuilders, zlib directly).
Bytes DecodeRzip(const Bytes& raw)
{
    return FormatBuilders::Unrzip(raw);
}

Bytes DecodeGzip(const Bytes& raw)
{
    return FormatBuilders::Gunzip(raw);
}

enum class Packing { Plain, Gzip, Rzip };

const char* Name(Packing packing)
{
    switch (packing) {
    case Packing::Plain:
        return "plain";
    case Packing::Gzip:
        return "gzip";
    case Packing::Rzip:
        return "RZIP";
    }
    return "?";
}

Packing PackingOf(const Bytes& raw)
{
    if (StartsWith(raw, std::string_view("#RZIPv\x01#", 8)))
        return Packing::Rzip;
    if (raw.size() >= 2 && raw[0] == 0x1F && raw[1] == 0x8B)
        return Packing::Gzip;
    return Packing::Plain;
}

Bytes Decode(const Bytes& raw)
{
    switch (PackingOf(raw)) {
    case Packing::Rzip:
        return DecodeRzip(raw);
    case Packing::Gzip:
        return DecodeGzip(raw);
    case Packing::Plain:
        break;
    }
    return raw;
}

// The core's own state inside RetroArch's "RASTATE" container: the block
// "MEM " (4-byte tag, 32-bit size, data padded to 8 bytes). Its offset in
// the decoded file and its length.
struct Span {
    std::size_t offset;
    std::size_t length;
};

Span RastateMemBlock(const Bytes& decoded)
{
    if (!StartsWith(decoded, "RASTATE"))
        throw std::runtime_error("no RASTATE container");
    std::size_t at = 8;
    while (at + 8 <= decoded.size()) {
        const std::string tag = Text(decoded, at, 4);
        const std::uint32_t size = ReadLe32(decoded, at + 4);
        if (tag == "MEM ")
            return {at + 8, size};
        if (tag == "END ")
            break;
        at += 8 + ((size + 7u) & ~7u);
    }
    throw std::runtime_error("no MEM block");
}

// An entry of a Mednafen state: sections of a 32-byte name and a 32-bit
// size, holding entries of a name length, the name, a 32-bit size and the
// data. Where the entry's data lies in the decoded file.
std::optional<Span> MednafenEntry(const Bytes& decoded, std::string_view section, std::string_view entry)
{
    if (!StartsWith(decoded, "MDFNSVST"))
        throw std::runtime_error("no MDFNSVST header");
    std::size_t at = 32;  // header; no preview image in these states
    while (at + 36 <= decoded.size()) {
        const std::string name = Text(decoded, at, 32);
        const std::uint32_t size = ReadLe32(decoded, at + 32);
        const std::size_t start = at + 36;
        if (name == section) {
            std::size_t e = start;
            while (e < start + size) {
                const std::size_t nameLength = decoded.at(e);
                const std::string entryName = Text(decoded, e + 1, nameLength);
                const std::uint32_t entrySize = ReadLe32(decoded, e + 1 + nameLength);
                if (entryName == entry)
                    return Span{e + 5 + nameLength, entrySize};
                e += 5 + nameLength + entrySize;
            }
        }
        at = start + size;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Running an emulator

// A folder of the test's own; removed afterwards unless the test failed or
// KESTROVE_KEEP_EMULATOR_FOLDERS is set (then its path is printed; the
// emulator's output is inside).
class EmulatorFolder {
public:
    EmulatorFolder() = default;
    ~EmulatorFolder()
    {
        if (::testing::Test::HasFailure() || std::getenv("KESTROVE_KEEP_EMULATOR_FOLDERS")) {
            folder_.Keep();
            std::printf("The emulator's folder is kept: %s\n", folder_.path().c_str());
        }
    }
    EmulatorFolder(const EmulatorFolder&) = delete;
    EmulatorFolder& operator=(const EmulatorFolder&) = delete;
    const fs::path& path() const { return folder_.path(); }

private:
    TemporaryFolder folder_;
};

using namespace EmulatorProcess;

// ---------------------------------------------------------------------------
// What the .srm shows

// The watched work-RAM bytes as the program last copied them into SRAM.
std::map<std::uint32_t, std::uint8_t> RamShownBy(const Bytes& srm)
{
    std::map<std::uint32_t, std::uint8_t> ram;
    for (std::size_t i = 0; i < WatchedBytes.size() && i < srm.size(); ++i)
        ram[WatchedBytes[i].address] = srm[i];
    return ram;
}

std::map<std::uint32_t, std::uint8_t> PowerOnRam()
{
    std::map<std::uint32_t, std::uint8_t> ram;
    for (const Watched& watched : WatchedBytes)
        ram[watched.address] = watched.powerOn;
    return ram;
}

std::map<std::uint32_t, std::uint8_t> ExpectedAfterEdit()
{
    std::map<std::uint32_t, std::uint8_t> ram = PowerOnRam();
    for (auto& [address, value] : ram)
        if (const auto edited = EditedRam().find(address); edited != EditedRam().end())
            value = edited->second;
    return ram;
}

std::string Hex(const std::map<std::uint32_t, std::uint8_t>& ram)
{
    std::string text;
    char item[32];
    for (const auto& [address, value] : ram) {
        std::snprintf(item, sizeof item, " $%04X=%02X", static_cast<unsigned>(address), value);
        text += item;
    }
    return text;
}

// Edits the state with Kestrove's own code, after checking that Kestrove
// reads the power-on values the emulator saved. The decoded content stays
// the same but for the edited RAM bytes, and the compression stays.
void EditWithKestrove(const fs::path& statePath, SaveState::Emulator emulator, SaveState::Compression compression,
                      std::size_t ramOffsetInDecoded, const std::optional<Bytes>& srm = std::nullopt)
{
    const Bytes rawBefore = ReadBytes(statePath);
    const Bytes before = Decode(rawBefore);
    {
        SaveState::CommandFile file(statePath, SaveState::CommandFile::Access::ReadWrite);
        EXPECT_EQ(file.emulator(), emulator);
        EXPECT_EQ(file.compression(), compression);
        for (const Watched& watched : WatchedBytes)
            EXPECT_EQ(file.ReadRam(watched.address), watched.powerOn) << "RAM $" << std::hex << watched.address;
        // The battery RAM Kestrove finds in the state is the one the
        // emulator wrote into its .srm at the same moment.
        if (srm) {
            const std::optional<Bytes> battery = file.BatteryRam();
            ASSERT_TRUE(battery.has_value()) << "no battery RAM found in the state";
            EXPECT_TRUE(*battery == *srm) << "battery RAM of " << battery->size() << " bytes differs from the .srm";
        }
        file.WriteRam(KestroveEdits(file));
    }
    const Bytes rawAfter = ReadBytes(statePath);
    EXPECT_EQ(PackingOf(rawAfter), PackingOf(rawBefore)) << Name(PackingOf(rawAfter));
    Bytes expected = before;
    for (const auto& [address, value] : EditedRam())
        expected.at(ramOffsetInDecoded + address) = value;
    const Bytes after = Decode(rawAfter);
    ASSERT_EQ(after.size(), expected.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], expected[i]) << "decoded byte " << i << " of the edited state";
}

void ExpectProgramRan(const Bytes& srm, std::size_t sramSize)
{
    ASSERT_EQ(srm.size(), sramSize);
    // The program's pattern after the copied bytes: byte i is i xor $C3.
    for (std::size_t i = WatchedBytes.size(); i < 256; ++i)
        ASSERT_EQ(srm[i], static_cast<std::uint8_t>(i ^ 0xC3)) << "SRAM byte " << i;
}

std::string MissingAssembler()
{
    return KESTROVE_MISSING_ASSEMBLER;
}

// ---------------------------------------------------------------------------
// The game's moves (testrom.s, MOVES)

// The bytes the program copies into an SRAM region after each move, in
// region order (testrom.s, MOVED).
constexpr std::array<std::uint32_t, 29> MovedBytes{
    0x0DBE, 0x0DB4, 0x0DB5, 0x0DBF, 0x0DB6, 0x0DB7, 0x0019, 0x0DB8, 0x0DB9, 0x0DC2,
    0x0DBC, 0x0DBD, 0x0DC1, 0x13C7, 0x187A, 0x0DBA, 0x0DBB, 0x0F48, 0x0F49, 0x1F2E,
    0x1FD5, 0x1F2A, 0x1FD1, 0x0DAE, 0x0F31, 0x0F32, 0x0F33, 0x15FD, 0x1B87,
};
constexpr std::size_t MovedRegion = 0x100;
constexpr std::size_t MovedRegionSize = 0x20;
constexpr std::size_t SaveFileAt = 0x200;  // the save tile's save
constexpr std::size_t SaveMenuFileAt = 0x500;  // the save menu's save
constexpr std::size_t SaveFileSize = 143;
// The sprite slot the program's level start puts Yoshi in (testrom.s,
// YOSHI_SLOT).
constexpr std::uint32_t YoshiSlot = 7;

// Where a state was made, and what the test puts into the saved state
// before Kestrove edits it: the game mode, the turn, and whether Mario
// rides a blue Yoshi (sprite slot 7, attribute byte $06).
struct MovesCase {
    const char* name;
    std::uint8_t gameMode;
    std::uint8_t turn;
    bool riding;
    std::uint8_t yoshi;  // the Yoshi the edit chooses
    // The fields Kestrove does not write, as " name=why".
    const char* blocked;
    // The moved bytes after the first move (" address=value", region
    // order), and what differs from them after the second, which the last
    // two keep.
    const char* first;
    const char* second;
};

// First move from the map (and $0C, the map loading after its store-back):
// the save menu if asked for, into a level (its time, Yoshi under Mario)
// and a frame of it. From a level: a frame of it, back to the map (its
// clear, the store-back). Then the other of the two, the save tile's save,
// a game over.
const MovesCase MovesCases[] = {
    {"map, Mario", 0x0E, 0, false, 0x0A, " time hundreds=level time tens=level time units=level",
     " 0DBE=62 0DB4=62 0DB5=05 0DBF=2A 0DB6=2A 0DB7=18 0019=03 0DB8=03 0DB9=02 0DC2=05 0DBC=05 0DBD=A3"
     " 0DC1=01 13C7=0A 187A=01 0DBA=0A 0DBB=06 0F48=33 0F49=0C 1F2E=60 1FD5=60 1F2A=01 1FD1=01 0DAE=07"
     " 0F31=04 0F32=00 0F33=00 15FD=0A 1B87=00",
     " 187A=00 15FD=00"},
    {"map, Luigi", 0x0E, 1, false, 0x0A, " time hundreds=level time tens=level time units=level",
     " 0DBE=62 0DB4=04 0DB5=62 0DBF=2A 0DB6=17 0DB7=2A 0019=03 0DB8=01 0DB9=03 0DC2=05 0DBC=02 0DBD=05"
     " 0DC1=01 13C7=0A 187A=01 0DBA=04 0DBB=0A 0F48=09 0F49=33 1F2E=60 1FD5=60 1F2A=01 1FD1=01 0DAE=07"
     " 0F31=04 0F32=00 0F33=00 15FD=0A 1B87=00",
     " 187A=00 15FD=00"},
    {"map loading, Mario", 0x0C, 0, false, 0x0A, " time hundreds=level time tens=level time units=level",
     " 0DBE=62 0DB4=62 0DB5=05 0DBF=2A 0DB6=2A 0DB7=18 0019=03 0DB8=03 0DB9=02 0DC2=05 0DBC=05 0DBD=A3"
     " 0DC1=01 13C7=0A 187A=01 0DBA=0A 0DBB=06 0F48=33 0F49=0C 1F2E=60 1FD5=60 1F2A=01 1FD1=01 0DAE=07"
     " 0F31=04 0F32=00 0F33=00 15FD=0A 1B87=00",
     " 187A=00 15FD=00"},
    {"level, Mario", 0x14, 0, false, 0x0A, "",
     " 0DBE=62 0DB4=62 0DB5=05 0DBF=2A 0DB6=2A 0DB7=18 0019=03 0DB8=03 0DB9=02 0DC2=05 0DBC=05 0DBD=A3"
     " 0DC1=0A 13C7=0A 187A=00 0DBA=0A 0DBB=06 0F48=33 0F49=0C 1F2E=60 1FD5=60 1F2A=01 1FD1=01 0DAE=07"
     " 0F31=09 0F32=08 0F33=07 15FD=00 1B87=00",
     " 0DC1=01 187A=01 0F31=04 0F32=00 0F33=00 15FD=0A"},
    {"level, Luigi", 0x14, 1, false, 0x0A, "",
     " 0DBE=62 0DB4=04 0DB5=62 0DBF=2A 0DB6=17 0DB7=2A 0019=03 0DB8=01 0DB9=03 0DC2=05 0DBC=02 0DBD=05"
     " 0DC1=0A 13C7=0A 187A=00 0DBA=04 0DBB=0A 0F48=09 0F49=33 1F2E=60 1FD5=60 1F2A=01 1FD1=01 0DAE=07"
     " 0F31=09 0F32=08 0F33=07 15FD=00 1B87=00",
     " 0DC1=01 187A=01 0F31=04 0F32=00 0F33=00 15FD=0A"},
    // The riding code takes the colour from the sprite Kestrove wrote it
    // into, and the map's store-back from there.
    {"level, Mario on Yoshi", 0x14, 0, true, 0x0A, " Yoshi=ridden",
     " 0DBE=62 0DB4=62 0DB5=05 0DBF=2A 0DB6=2A 0DB7=18 0019=03 0DB8=03 0DB9=02 0DC2=05 0DBC=05 0DBD=A3"
     " 0DC1=01 13C7=0A 187A=00 0DBA=0A 0DBB=06 0F48=33 0F49=0C 1F2E=60 1FD5=60 1F2A=01 1FD1=01 0DAE=07"
     " 0F31=09 0F32=08 0F33=07 15FD=00 1B87=00",
     " 0DC1=01 187A=01 0F31=04 0F32=00 0F33=00 15FD=0A"},
    // "No Yoshi" is not Kestrove's to write here; written all the same, the
    // riding code brings the blue Yoshi back.
    {"level, Luigi on Yoshi, none chosen", 0x14, 1, true, 0x00, " Yoshi=ridden",
     " 0DBE=62 0DB4=04 0DB5=62 0DBF=2A 0DB6=17 0DB7=2A 0019=03 0DB8=01 0DB9=03 0DC2=05 0DBC=02 0DBD=05"
     " 0DC1=01 13C7=06 187A=00 0DBA=04 0DBB=06 0F48=09 0F49=33 1F2E=60 1FD5=60 1F2A=01 1FD1=01 0DAE=07"
     " 0F31=09 0F32=08 0F33=07 15FD=00 1B87=00",
     " 0DC1=01 187A=01 0F31=04 0F32=00 0F33=00 15FD=06"},
};

std::string MovedRegionText(const Bytes& srm, int region)
{
    std::string text;
    char item[16];
    for (std::size_t i = 0; i < MovedBytes.size(); ++i) {
        std::snprintf(item, sizeof item, " %04X=%02X", static_cast<unsigned>(MovedBytes[i]),
                      srm.at(MovedRegion + static_cast<std::size_t>(region) * MovedRegionSize + i));
        text += item;
    }
    return text;
}

// text with the " address=value" items of changes put in.
std::string Changed(std::string text, const std::string& changes)
{
    std::istringstream items(changes);
    for (std::string item; items >> item;) {
        const std::size_t at = text.find(" " + item.substr(0, 5));
        if (at == std::string::npos)
            throw std::invalid_argument("no " + item.substr(0, 4) + " in the moved bytes");
        text.replace(at + 1, item.size(), item);
    }
    return text;
}

const char* Why(SaveState::Blocked blocked)
{
    switch (blocked) {
    case SaveState::Blocked::None:
        return "none";
    case SaveState::Blocked::TimeSetByLevel:
        return "level";
    case SaveState::Blocked::YoshiRidden:
        return "ridden";
    }
    return "?";
}

// What Kestrove did to a state made at a moment.
struct Edited {
    std::string blocked;  // as MovesCase::blocked
    std::vector<SaveState::FieldId> written;  // the fields it wrote
};

// The state as if made at that moment (Mario on a blue Yoshi when the case
// says so), then edited by Kestrove: every field and the red blocks; the
// fields Kestrove does not write are then written as Kestrove wrote them
// before it knew better, to show the game undoing them. On the map the
// game's save is asked for as Kestrove asks for it; elsewhere Kestrove asks
// nothing, and the test writes the request as Kestrove did before (7 into
// $1B87) to show the map's load clearing it ($0C, after the load's clear,
// stays as it is).
Edited EditAsMadeAt(const fs::path& statePath, const MovesCase& c)
{
    {
        SaveState::CommandFile file(statePath, SaveState::CommandFile::Access::ReadWrite);
        std::vector<SaveState::RamWrite> moment{{SaveState::GameMode, c.gameMode}, {SaveState::PlayerTurn, c.turn}};
        if (c.riding)
            moment.insert(moment.end(), {{0x187A, 1},
                                         {0x0DC1, 1},
                                         {0x13C7, 0x06},
                                         {0x009E + YoshiSlot, 0x35},
                                         {0x14C8 + YoshiSlot, 0x08},
                                         {0x00C2 + YoshiSlot, 0x01},
                                         {0x15F6 + YoshiSlot, 0x06}});
        file.WriteRam(moment);
    }
    Edited edited;
    SaveState::CommandFile file(statePath, SaveState::CommandFile::Access::ReadWrite);
    const SaveState::RamReader ram = [&file](std::uint32_t address) { return file.ReadRam(address); };
    const SaveState::Moment moment = SaveState::MomentOf(ram);
    for (const SaveState::Field& field : SaveState::Fields) {
        const SaveState::Blocked blocked = SaveState::BlockedNow(field.id, ram);
        if (blocked != SaveState::Blocked::None)
            edited.blocked += " " + std::string(field.name) + "=" + Why(blocked);
    }
    std::vector<SaveState::RamWrite> writes;
    std::vector<SaveState::RamWrite> before;  // the undone edits, as Kestrove wrote them before
    for (FieldEdit edit : FieldEdits) {
        if (edit.id == SaveState::FieldId::Yoshi)
            edit.value = c.yoshi;
        const std::vector<SaveState::RamWrite> now = SaveState::FieldWrites(edit.id, edit.value, moment);
        if (!now.empty())
            edited.written.push_back(edit.id);
        writes.insert(writes.end(), now.begin(), now.end());
        if (now.empty() && edit.id == SaveState::FieldId::Yoshi)
            before.insert(before.end(), {{0x0DBA + static_cast<std::uint32_t>(c.turn), edit.value},
                                         {0x0DC1, edit.value},
                                         {0x13C7, edit.value}});
        else if (now.empty())
            before.push_back({SaveState::FieldOf(edit.id).address, edit.value});
    }
    for (const SaveState::RamWrite& write : SaveState::FlagWrites(EditedFlag))
        writes.push_back(write);
    file.WriteRam(writes);
    file.WriteRam(before);
    const auto saveGame = SaveState::SaveGameWrites(ram);
    if (saveGame)
        file.WriteRam(*saveGame);
    else if (c.gameMode != 0x0C)
        file.WriteRam({{0x1B87, 7}});
    return edited;
}

// The moved bytes of a region as the work RAM, in a game mode and turn.
SaveState::RamReader RegionRam(const Bytes& srm, int region, std::uint8_t gameMode, std::uint8_t turn)
{
    return [&srm, region, gameMode, turn](std::uint32_t address) -> std::uint8_t {
        if (address == SaveState::GameMode)
            return gameMode;
        if (address == SaveState::PlayerTurn)
            return turn;
        for (std::size_t i = 0; i < MovedBytes.size(); ++i)
            if (MovedBytes[i] == address)
                return srm.at(MovedRegion + static_cast<std::size_t>(region) * MovedRegionSize + i);
        throw std::out_of_range("not a moved byte");
    };
}

// Today's progress as a save writes it (a map state's save request into
// the image, the save tile's save into the battery RAM): the program's live
// progress (byte i $21 + 3i), the bytes it sets over it (the blocks $1F26-
// $1F2B, levels passed $1F2E) as edited, the current player's place on the
// map also as the other's.
Bytes TodaysProgress(std::uint8_t turn)
{
    Bytes image(141);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(0x21 + 3 * i);
    const std::pair<std::uint32_t, std::uint8_t> set[] = {{0x1F26, 0xA9}, {0x1F27, 0},    {0x1F28, 0},   {0x1F29, 0},
                                                          {0x1F2A, 1},    {0x1F2B, 0xAA}, {0x1F2E, 0x60}};
    for (const auto& [address, value] : set)
        image.at(address - 0x1EA2) = value;
    // The places: submap at 0x6F (1 byte a player), animation at 0x71 (2),
    // position at 0x75 (4), its pointers at 0x7D (4).
    const std::pair<std::size_t, std::size_t> places[] = {{0x6F, 1}, {0x71, 2}, {0x75, 4}, {0x7D, 4}};
    const std::size_t from = turn, to = 1u - turn;
    for (const auto& [at, size] : places)
        for (std::size_t k = 0; k < size; ++k)
            image[at + to * size + k] = image[at + from * size + k];
    return image;
}

// A save file and its backup as SaveTheGame writes them: the same 141
// bytes and the word that makes their sum $5A5A.
void ExpectSaveFile(const Bytes& srm, std::size_t at, const std::string& what)
{
    for (std::size_t copy : {at, at + 3 * SaveFileSize}) {
        unsigned sum = 0;
        for (std::size_t i = 0; i < SaveFileSize - 2; ++i)
            sum += srm.at(copy + i);
        sum += srm.at(copy + SaveFileSize - 2) | srm.at(copy + SaveFileSize - 1) << 8;
        EXPECT_EQ(sum & 0xFFFF, 0x5A5Au) << "checksum of " << what << " at " << copy;
    }
    EXPECT_TRUE(std::equal(srm.begin() + static_cast<std::ptrdiff_t>(at),
                           srm.begin() + static_cast<std::ptrdiff_t>(at + SaveFileSize),
                           srm.begin() + static_cast<std::ptrdiff_t>(at + 3 * SaveFileSize)))
        << "the backup of " << what;
}

// After every move the edited values are where the game reads them next,
// Luigi's and Mario's copies apart; every value Kestrove wrote is the one
// the game shows after the first move; what it did not write, the game
// undid. The save menu wrote today's progress (a map state's request) or
// nothing; the save tile's save holds today's progress too (the edited
// exits $60 at $8C, the red palace at $88 among it), main copy and backup.
void ExpectEditsSurviveTheMoves(const Bytes& srm, const MovesCase& c, const Edited& edited)
{
    SCOPED_TRACE(c.name);
    EXPECT_EQ(edited.blocked, c.blocked);
    EXPECT_EQ(MovedRegionText(srm, 0), c.first) << "after the first move";
    const std::string later = Changed(c.first, c.second);
    for (int region = 1; region < 4; ++region)
        EXPECT_EQ(MovedRegionText(srm, region), later) << "after move " << region + 1;

    const bool fromMap = c.gameMode == 0x0C || c.gameMode == 0x0D || c.gameMode == 0x0E;
    const SaveState::RamReader after = RegionRam(srm, 0, fromMap ? 0x14 : 0x0E, c.turn);
    const SaveState::Moment moment{c.turn, fromMap ? SaveState::Place::Level : SaveState::Place::Map};
    for (FieldEdit edit : FieldEdits) {
        if (edit.id == SaveState::FieldId::Yoshi)
            edit.value = c.yoshi;
        if (std::find(edited.written.begin(), edited.written.end(), edit.id) != edited.written.end()) {
            EXPECT_EQ(SaveState::ShownByte(edit.id, after, moment), edit.value)
                << SaveState::FieldOf(edit.id).name << " written, then undone by the game";
        }
    }

    const Bytes menuFile(srm.begin() + SaveMenuFileAt, srm.begin() + SaveMenuFileAt + 141);
    if (c.gameMode == 0x0D || c.gameMode == 0x0E) {
        EXPECT_EQ(menuFile, TodaysProgress(c.turn)) << "the save menu's file";
        ExpectSaveFile(srm, SaveMenuFileAt, "the save menu's file");
    } else {
        EXPECT_EQ(menuFile, Bytes(141, 0)) << "the save menu ran";
    }

    const Bytes tileFile(srm.begin() + SaveFileAt, srm.begin() + SaveFileAt + 141);
    EXPECT_EQ(tileFile, TodaysProgress(c.turn)) << "the save tile's file";
    ExpectSaveFile(srm, SaveFileAt, "the save tile's file");
}

// ---------------------------------------------------------------------------
// The test program's header

struct RomCase {
    int sramKiB;
    std::uint8_t sramSizeCode;
};

void PrintTo(const RomCase& c, std::ostream* out)
{
    *out << c.sramKiB << " KiB SRAM";
}

class TestProgram : public ::testing::TestWithParam<RomCase> {};

TEST_P(TestProgram, HasAValidLoRomHeaderWithBatterySram)
{
    ASSERT_EQ(MissingAssembler(), "") << "not found";
    const Bytes rom = ReadBytes(TestRom(GetParam().sramKiB));
    ASSERT_EQ(rom.size(), 0x8000u);
    constexpr std::size_t header = 0x7FC0;
    EXPECT_EQ(Text(rom, header, 21), "KESTROVE TEST ROM    ");
    EXPECT_EQ(rom[header + 0x15], 0x20);  // LoROM
    EXPECT_EQ(rom[header + 0x16], 0x02);  // ROM + RAM + battery
    EXPECT_EQ(rom[header + 0x17], 0x05);  // 32 KiB
    EXPECT_EQ(rom[header + 0x18], GetParam().sramSizeCode);
    const unsigned complement = rom[header + 0x1C] | rom[header + 0x1D] << 8;
    const unsigned checksum = rom[header + 0x1E] | rom[header + 0x1F] << 8;
    EXPECT_EQ(complement ^ checksum, 0xFFFFu);
    unsigned sum = 0;
    for (std::uint8_t byte : rom)
        sum += byte;
    EXPECT_EQ(sum & 0xFFFF, checksum);
    EXPECT_EQ(rom[0x7FFC] | rom[0x7FFD] << 8, 0x8000);  // reset vector
}

INSTANTIATE_TEST_SUITE_P(Sram, TestProgram, ::testing::Values(RomCase{2, 1}, RomCase{8, 3}),
                         [](const auto& info) { return std::to_string(info.param.sramKiB) + "KiB"; });

// ---------------------------------------------------------------------------
// RetroArch with the bsnes-mercury cores

struct RetroArchCase {
    const char* profile;  // as the core writes it into its state
    const char* core;  // file name in the libretro folder
    const char* package;  // the Debian package that brings it
    int sramKiB;
    bool compressed;  // savestate_file_compression
    FormatBuilders::MercuryProfile kind;
};

// The bsnes-mercury state (tests/support/FormatBuilders): a 600-byte header
// ("BST1", version 27, the ROM's SHA-256 in hex, the profile name at 584),
// the cartridge SRAM, and the work RAM at 10,915 + SRAM size.
void PrintTo(const RetroArchCase& c, std::ostream* out)
{
    *out << c.profile << ", " << c.sramKiB << " KiB SRAM, " << (c.compressed ? "RZIP" : "plain");
}

using FormatBuilders::MercuryHeaderSize;
using FormatBuilders::MercuryProfileOffset;
using FormatBuilders::MercuryRamOffsetWithoutSram;
using FormatBuilders::MercuryVersion;

// Frames RetroArch runs before it exits. Saving: the program reaches its
// loop in the first frame. Loading: with the task queue on the main thread
// (threaded_data_runloop_enable off) RetroArch reads a state 4 KiB a frame
// and applies it when it has all of it, so the largest state here (Balanced,
// 8 KiB SRAM: 384,064 bytes, 94 reads) is live from frame 96; after that
// the program copies the RAM into SRAM within the frame. Counted in frames,
// so the machine's speed does not matter.
constexpr int SaveFrames = 10;
constexpr int LoadFrames = 120;

class RetroArch : public ::testing::TestWithParam<RetroArchCase> {
protected:
    // Finds RetroArch and the case's core, and puts the program with its
    // battery RAM size and a private configuration into the folder.
    void Prepare()
    {
        const RetroArchCase& c = GetParam();
        ASSERT_EQ(MissingAssembler(), "") << "not found";
        const std::optional<fs::path> retroarch = FindProgram("retroarch");
        ASSERT_TRUE(retroarch) << "RetroArch (Debian package retroarch) not found on PATH";
        retroarch_ = *retroarch;
        core_ = fs::path(KESTROVE_LIBRETRO_CORE_DIR) / c.core;
        ASSERT_TRUE(fs::exists(core_)) << "RetroArch core " << core_ << " not found (Debian package " << c.package
                                       << ")";
        ASSERT_TRUE(fs::exists(fs::path(KESTROVE_LIBRETRO_INFO_DIR)))
            << "libretro core information " << KESTROVE_LIBRETRO_INFO_DIR << " not found";
        rom_ = folder_.path() / "game.sfc";
        fs::copy_file(TestRom(c.sramKiB), rom_);
        WriteConfiguration();
    }

    // Runs RetroArch once over the program; runSettings add to the private
    // configuration (automatic save or load). It exits by itself after that
    // many frames.
    void Run(const std::string& runSettings, int frames, const std::string& label)
    {
        const fs::path runConfig = folder_.path() / (label + ".cfg");
        StateFile::Write(runConfig, runSettings);
        const fs::path log = folder_.path() / (label + ".log");
        const pid_t pid = Start({retroarch_.string(), "-v", "-c", (folder_.path() / "retroarch.cfg").string(),
                                 "--appendconfig=" + runConfig.string(), "-L", core_.string(),
                                 "--max-frames=" + std::to_string(frames), rom_.string()},
                                PrivateEnvironment(folder_.path()), folder_.path(), log);
        const int status = WaitForExit(pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "RetroArch (" << label << "): " << DescribeStatus(status) << "\n"
            << LogText(log);
    }

    void WriteConfiguration()
    {
        const fs::path f = folder_.path();
        std::string config;
        auto set = [&config](const std::string& key, const std::string& value) {
            config += key + " = \"" + value + "\"\n";
        };
        for (const char* driver : {"video_driver", "audio_driver", "input_driver", "input_joypad_driver", "midi_driver",
                                   "camera_driver", "location_driver", "wifi_driver", "record_driver"})
            set(driver, "null");
        // Tasks (loading and saving states) on the main thread, a step a
        // frame: a state is loaded after a fixed number of frames, however
        // busy the machine is.
        set("threaded_data_runloop_enable", "false");
        set("audio_enable", "false");
        set("audio_sync", "false");
        set("video_vsync", "false");
        set("libretro_directory", KESTROVE_LIBRETRO_CORE_DIR);
        set("libretro_info_path", KESTROVE_LIBRETRO_INFO_DIR);
        set("core_info_cache_enable", "false");
        set("savefile_directory", (f / "saves").string());
        set("savestate_directory", (f / "states").string());
        set("savestate_file_compression", GetParam().compressed ? "true" : "false");
        set("savestate_thumbnail_enable", "false");
        set("savestate_auto_index", "false");
        set("savefiles_in_content_dir", "false");
        set("savestates_in_content_dir", "false");
        set("sort_savefiles_enable", "false");
        set("sort_savestates_enable", "false");
        set("sort_savefiles_by_content_enable", "false");
        set("sort_savestates_by_content_enable", "false");
        set("autosave_interval", "0");
        set("block_sram_overwrite", "false");
        // Every other folder RetroArch may write to, inside ours too.
        for (const char* key :
             {"system_directory", "cache_directory", "screenshot_directory", "log_dir", "playlist_directory",
              "core_assets_directory", "thumbnails_directory", "recording_output_directory",
              "recording_config_directory", "rgui_config_directory", "input_remapping_directory",
              "runtime_log_directory", "cheat_database_path", "content_database_path", "joypad_autoconfig_dir"}) {
            fs::create_directories(f / "retroarch" / key);
            set(key, (f / "retroarch" / key).string());
        }
        for (const char* key : {"content_history_path", "content_favorites_path", "content_music_history_path",
                                "content_video_history_path", "content_image_history_path", "core_options_path"})
            set(key, (f / "retroarch" / key).string());
        set("global_core_options", "false");
        set("game_specific_options", "false");
        set("auto_overrides_enable", "false");
        set("auto_remaps_enable", "false");
        set("auto_shaders_enable", "false");
        set("history_list_enable", "false");
        set("content_runtime_log", "false");
        set("content_runtime_log_aggregate", "false");
        set("config_save_on_exit", "false");
        set("network_cmd_enable", "false");
        set("stdin_cmd_enable", "false");
        set("cheevos_enable", "false");
        set("discord_allow", "false");
        set("input_autodetect_enable", "false");
        set("check_firmware_before_loading", "false");
        StateFile::Write(f / "retroarch.cfg", config);
        fs::create_directories(f / "saves");
        fs::create_directories(f / "states");
    }

    EmulatorFolder folder_;
    fs::path retroarch_;
    fs::path core_;
    fs::path rom_;
};

TEST_P(RetroArch, EditedStateIsLiveInTheGamesRam)
{
    const RetroArchCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const std::size_t sramSize = static_cast<std::size_t>(c.sramKiB) * 1024;
    const fs::path statePath = folder_.path() / "states" / "game.state.auto";
    const fs::path srmPath = folder_.path() / "saves" / "game.srm";

    // 1. Power on; RetroArch saves a state at exit.
    ASSERT_NO_FATAL_FAILURE(
        Run("savestate_auto_save = \"true\"\nsavestate_auto_load = \"false\"\n", SaveFrames, "save"));
    ASSERT_TRUE(fs::exists(statePath)) << "RetroArch wrote no state";
    const Bytes firstSrm = ReadBytes(srmPath);
    ASSERT_NO_FATAL_FAILURE(ExpectProgramRan(firstSrm, sramSize));
    ASSERT_EQ(Hex(RamShownBy(firstSrm)), Hex(PowerOnRam())) << "the program did not run as written";

    // The format as the real core writes it.
    const Bytes raw = ReadBytes(statePath);
    ASSERT_EQ(PackingOf(raw), c.compressed ? Packing::Rzip : Packing::Plain) << Name(PackingOf(raw));
    const Bytes decoded = Decode(raw);
    const Span mem = RastateMemBlock(decoded);
    const Bytes core(decoded.begin() + static_cast<std::ptrdiff_t>(mem.offset),
                     decoded.begin() + static_cast<std::ptrdiff_t>(mem.offset + mem.length));
    EXPECT_EQ(Text(core, 0, 4), "BST1");
    EXPECT_EQ(ReadLe32(core, 4), MercuryVersion);
    EXPECT_EQ(Text(core, MercuryProfileOffset, MercuryHeaderSize - MercuryProfileOffset), c.profile);
    EXPECT_EQ(core.size(), FormatBuilders::MercuryStateSize(c.kind, sramSize)) << "core state length";
    EXPECT_TRUE(std::equal(firstSrm.begin(), firstSrm.end(), core.begin() + MercuryHeaderSize))
        << "the SRAM follows the header";
    const std::optional<std::size_t> marker = Find(core, Marker());
    ASSERT_TRUE(marker) << "work RAM not found in the core state";
    EXPECT_EQ(*marker - MarkerAddress, MercuryRamOffsetWithoutSram + sramSize) << "work RAM offset in the core state";

    // 2. Kestrove edits the state.
    fs::remove(srmPath);
    ASSERT_NO_FATAL_FAILURE(EditWithKestrove(statePath, SaveState::Emulator::RetroArch,
                                             c.compressed ? SaveState::Compression::Rzip : SaveState::Compression::None,
                                             mem.offset + MercuryRamOffsetWithoutSram + sramSize, firstSrm));

    // 3. RetroArch loads the edited state; the game's RAM holds the edits.
    ASSERT_NO_FATAL_FAILURE(
        Run("savestate_auto_save = \"false\"\nsavestate_auto_load = \"true\"\n", LoadFrames, "load"));
    const Bytes secondSrm = ReadBytes(srmPath);
    ASSERT_NO_FATAL_FAILURE(ExpectProgramRan(secondSrm, sramSize));
    EXPECT_EQ(Hex(RamShownBy(secondSrm)), Hex(ExpectedAfterEdit()));
}

constexpr RetroArchCase Accuracy{
    "Accuracy", "bsnes_mercury_accuracy_libretro.so",    "libretro-bsnes-mercury-accuracy", 2,
    false,      FormatBuilders::MercuryProfile::Accuracy};
constexpr RetroArchCase Balanced{
    "Balanced", "bsnes_mercury_balanced_libretro.so",    "libretro-bsnes-mercury-balanced", 2,
    false,      FormatBuilders::MercuryProfile::Balanced};
constexpr RetroArchCase Performance{
    "Performance", "bsnes_mercury_performance_libretro.so",    "libretro-bsnes-mercury-performance", 2,
    false,         FormatBuilders::MercuryProfile::Performance};

constexpr RetroArchCase With(RetroArchCase c, int sramKiB, bool compressed)
{
    c.sramKiB = sramKiB;
    c.compressed = compressed;
    return c;
}

INSTANTIATE_TEST_SUITE_P(BsnesMercury, RetroArch,
                         ::testing::Values(With(Accuracy, 2, false), With(Accuracy, 2, true), With(Accuracy, 8, false),
                                           With(Accuracy, 8, true), With(Balanced, 2, false), With(Balanced, 2, true),
                                           With(Balanced, 8, false), With(Balanced, 8, true),
                                           With(Performance, 2, false), With(Performance, 2, true),
                                           With(Performance, 8, false), With(Performance, 8, true)),
                         [](const auto& info) {
                             return std::string(info.param.profile) + "_" + std::to_string(info.param.sramKiB) +
                                    "KiB_" + (info.param.compressed ? "Rzip" : "Plain");
                         });

// The edited state, made at each moment, through the game's moves. One
// profile, plain and RZIP: the copying happens inside the game.
class RetroArchMoves : public RetroArch {};

TEST_P(RetroArchMoves, EditsSurviveTheGamesMoves)
{
    const RetroArchCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const fs::path statePath = folder_.path() / "states" / "game.state.auto";
    const fs::path srmPath = folder_.path() / "saves" / "game.srm";

    ASSERT_NO_FATAL_FAILURE(
        Run("savestate_auto_save = \"true\"\nsavestate_auto_load = \"false\"\n", SaveFrames, "save"));
    const Bytes saved = ReadBytes(statePath);
    for (const MovesCase& moves : MovesCases) {
        const std::string label = std::string("load ") + moves.name;
        WriteBytes(statePath, saved);
        const Edited edited = EditAsMadeAt(statePath, moves);
        fs::remove(srmPath);
        ASSERT_NO_FATAL_FAILURE(
            Run("savestate_auto_save = \"false\"\nsavestate_auto_load = \"true\"\n", LoadFrames, label));
        const Bytes srm = ReadBytes(srmPath);
        ASSERT_NO_FATAL_FAILURE(ExpectProgramRan(srm, static_cast<std::size_t>(c.sramKiB) * 1024));
        ExpectEditsSurviveTheMoves(srm, moves, edited);
    }
}

INSTANTIATE_TEST_SUITE_P(BsnesMercury, RetroArchMoves,
                         ::testing::Values(With(Performance, 2, false), With(Accuracy, 2, true)), [](const auto& info) {
                             return std::string(info.param.profile) + "_" + std::to_string(info.param.sramKiB) +
                                    "KiB_" + (info.param.compressed ? "Rzip" : "Plain");
                         });

// ---------------------------------------------------------------------------
// Mednafen

struct MednafenCase {
    const char* module;  // -force_module
    int sramKiB;
    bool compressed;  // filesys.state_comp_level: default (gzip) or -1 (plain)
    const char* section;  // where the work RAM lies
    const char* entry;
    std::size_t ramInEntry;
};

void PrintTo(const MednafenCase& c, std::ostream* out)
{
    *out << c.module << ", " << c.sramKiB << " KiB SRAM, " << (c.compressed ? "gzip" : "plain");
}

// Mednafen runs until SIGTERM. The sound it records (48,000 stereo 16-bit
// samples a second, about 3,195 bytes a frame) shows how far the emulation
// got: the test waits for this many frames of it before it stops Mednafen.
constexpr std::uintmax_t MednafenFrames = 20;
constexpr std::uintmax_t MednafenSoundBytes = 44 + MednafenFrames * 3195;

class Mednafen : public ::testing::TestWithParam<MednafenCase> {
protected:
    // Finds Mednafen and puts the program with the case's battery RAM size
    // into the folder.
    void Prepare()
    {
        ASSERT_EQ(MissingAssembler(), "") << "not found";
        const std::optional<fs::path> mednafen = FindProgram("mednafen", {"/usr/games"});
        ASSERT_TRUE(mednafen) << "Mednafen (Debian package mednafen) not found on PATH or in /usr/games";
        mednafen_ = *mednafen;
        rom_ = folder_.path() / "game.sfc";
        fs::copy_file(TestRom(GetParam().sramKiB), rom_);
    }

    // Runs Mednafen over the program until it has emulated MednafenFrames
    // frames, then ends it with SIGTERM; it saves its state (autosave) and
    // the SRAM as it exits.
    void Run(const std::string& label)
    {
        const fs::path log = folder_.path() / (label + ".log");
        const fs::path sound = folder_.path() / (label + ".wav");
        std::vector<std::string> environment = PrivateEnvironment(folder_.path());
        environment.push_back("MEDNAFEN_HOME=" + (folder_.path() / "mednafen").string());
        fs::create_directories(folder_.path() / "mednafen");
        std::vector<std::string> arguments{
            mednafen_.string(), "-autosave",     "1",   "-force_module", GetParam().module, "-video.driver",
            "softfb",           "-sound.driver", "sdl", "-sound.rate",   "48000",           "-soundrecord",
            sound.string()};
        if (!GetParam().compressed) {
            arguments.push_back("-filesys.state_comp_level");
            arguments.push_back("-1");
        }
        arguments.push_back(rom_.string());
        const pid_t pid = Start(arguments, environment, folder_.path(), log);

        int status = 0;
        std::error_code error;
        while (fs::file_size(sound, error) < MednafenSoundBytes || error) {
            const pid_t ended = ::waitpid(pid, &status, WNOHANG);
            ASSERT_NE(ended, pid) << "Mednafen (" << label << ") ended before it had emulated " << MednafenFrames
                                  << " frames: " << DescribeStatus(status) << "\n"
                                  << LogText(log);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGTERM);
        status = WaitForExit(pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "Mednafen (" << label << "): " << DescribeStatus(status) << "\n"
            << LogText(log);
    }

    EmulatorFolder folder_;
    fs::path mednafen_;
    fs::path rom_;
};

TEST_P(Mednafen, EditedStateIsLiveInTheGamesRam)
{
    const MednafenCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const std::size_t sramSize = static_cast<std::size_t>(c.sramKiB) * 1024;
    const fs::path home = folder_.path() / "mednafen";

    // 1. Power on; Mednafen saves a state (mcs/*.mca) at exit.
    ASSERT_NO_FATAL_FAILURE(Run("save"));
    const fs::path statePath = OnlyFile(home / "mcs", ".mca");
    const fs::path srmPath = OnlyFile(home / "sav", ".srm");
    const Bytes firstSrm = ReadBytes(srmPath);
    ASSERT_NO_FATAL_FAILURE(ExpectProgramRan(firstSrm, sramSize));
    ASSERT_EQ(Hex(RamShownBy(firstSrm)), Hex(PowerOnRam())) << "the program did not run as written";

    // The format as the real module writes it.
    const Bytes raw = ReadBytes(statePath);
    ASSERT_EQ(PackingOf(raw), c.compressed ? Packing::Gzip : Packing::Plain) << Name(PackingOf(raw));
    const Bytes decoded = Decode(raw);
    const std::optional<Span> entry = MednafenEntry(decoded, c.section, c.entry);
    ASSERT_TRUE(entry) << "no entry " << c.entry << " in section " << c.section;
    const Bytes data(decoded.begin() + static_cast<std::ptrdiff_t>(entry->offset),
                     decoded.begin() + static_cast<std::ptrdiff_t>(entry->offset + entry->length));
    const std::optional<std::size_t> marker = Find(data, Marker());
    ASSERT_TRUE(marker) << "work RAM not found in the entry";
    EXPECT_EQ(*marker - MarkerAddress, c.ramInEntry) << "work RAM offset in the entry";
    EXPECT_GE(entry->length, c.ramInEntry + SaveState::WorkRamSize);

    // 2. Kestrove edits the state.
    fs::remove(srmPath);
    ASSERT_NO_FATAL_FAILURE(EditWithKestrove(statePath, SaveState::Emulator::Mednafen,
                                             c.compressed ? SaveState::Compression::Gzip : SaveState::Compression::None,
                                             entry->offset + c.ramInEntry, firstSrm));

    // 3. Mednafen loads the edited state; the game's RAM holds the edits.
    ASSERT_NO_FATAL_FAILURE(Run("load"));
    const Bytes secondSrm = ReadBytes(OnlyFile(home / "sav", ".srm"));
    ASSERT_NO_FATAL_FAILURE(ExpectProgramRan(secondSrm, sramSize));
    EXPECT_EQ(Hex(RamShownBy(secondSrm)), Hex(ExpectedAfterEdit()));
}

INSTANTIATE_TEST_SUITE_P(Modules, Mednafen,
                         ::testing::Values(MednafenCase{"snes_faust", 2, true, "SNES", "WRAM", 0},
                                           MednafenCase{"snes_faust", 8, true, "SNES", "WRAM", 0},
                                           MednafenCase{"snes", 2, false, "DATA", "OmniCat", 524},
                                           MednafenCase{"snes", 8, false, "DATA", "OmniCat", 524}),
                         [](const auto& info) {
                             return std::string(info.param.module) + "_" + std::to_string(info.param.sramKiB) + "KiB_" +
                                    (info.param.compressed ? "Gzip" : "Plain");
                         });

// The edited state, made at each moment, through the game's moves, in both
// modules.
class MednafenMoves : public Mednafen {};

TEST_P(MednafenMoves, EditsSurviveTheGamesMoves)
{
    const MednafenCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const fs::path home = folder_.path() / "mednafen";

    ASSERT_NO_FATAL_FAILURE(Run("save"));
    const fs::path statePath = OnlyFile(home / "mcs", ".mca");
    const Bytes saved = ReadBytes(statePath);
    for (const MovesCase& moves : MovesCases) {
        WriteBytes(statePath, saved);
        const Edited edited = EditAsMadeAt(statePath, moves);
        fs::remove(OnlyFile(home / "sav", ".srm"));
        ASSERT_NO_FATAL_FAILURE(Run(std::string("load ") + moves.name));
        const Bytes srm = ReadBytes(OnlyFile(home / "sav", ".srm"));
        ASSERT_NO_FATAL_FAILURE(ExpectProgramRan(srm, static_cast<std::size_t>(c.sramKiB) * 1024));
        ExpectEditsSurviveTheMoves(srm, moves, edited);
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, MednafenMoves,
                         ::testing::Values(MednafenCase{"snes_faust", 2, true, "SNES", "WRAM", 0},
                                           MednafenCase{"snes", 2, false, "DATA", "OmniCat", 524}),
                         [](const auto& info) {
                             return std::string(info.param.module) + "_" + std::to_string(info.param.sramKiB) + "KiB_" +
                                    (info.param.compressed ? "Gzip" : "Plain");
                         });

// ---------------------------------------------------------------------------
// ares (Debian 12's ares 126)

// ares keeps a state of slot N as "<ROM without extension>.bsN" beside the
// ROM and the battery RAM as "<ROM without extension>.ram", which it writes
// when the game is unloaded (here: on quitting; its timed write every 30
// seconds is switched off). Its state (ares/sfc/system/serialization.cpp,
// v126): "BST1", a bool, char[16] version ("125"), char[512] description,
// then the random generator (20 bytes), the cartridge RAM, and the CPU with
// the work RAM at 651 + the cartridge RAM's size. Uncompressed
// (tests/support/FormatBuilders, AresState).
constexpr std::string_view AresVersion = "125";

// ares reads its hotkeys from the keyboard once a frame, and only while its
// window has the focus, so it runs on a private X server (Xvfb) under
// openbox, which focuses it, and the test holds each key down (xdotool)
// until what the key does is seen: a screenshot (written only at the end of
// an emulated frame, so the program has run), a state written, a state
// read, ares gone. A key held longer does nothing more: hotkeys act on the
// press. Bindings are "device/group/input": the keyboard is device 0x1
// (nall/hid.hpp), its keys numbered in the order of
// ruby/input/keyboard/xlib.cpp (Escape 0, F1 1 ... F12 12).
struct AresKey {
    const char* setting;  // under Hotkey in settings.bml
    int input;
    const char* xdotoolName;
};
constexpr AresKey ScreenshotKey{"CaptureScreenshot", 1, "F1"};
constexpr AresKey SaveKey{"SaveState", 2, "F2"};
constexpr AresKey LoadKey{"LoadState", 4, "F4"};
constexpr AresKey QuitKey{"QuitEmulator", 9, "F9"};

// How long a step may take before the test gives up (a busy machine runs
// ares far below real time; only a failure waits this long).
constexpr auto AresDeadline = std::chrono::seconds(180);

class Ares : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override
    {
        for (pid_t* pid : {&ares_, &openbox_, &xserver_})
            if (*pid > 0) {
                ::kill(*pid, SIGKILL);
                WaitForExit(*pid);
                *pid = -1;
            }
    }

    // Polls the condition every 10 ms until it holds or the deadline
    // passes; whether it held.
    template <typename Condition> static bool WaitFor(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + AresDeadline;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::vector<std::string> Environment() const
    {
        std::vector<std::string> environment = PrivateEnvironment(folder_.path());
        environment.push_back("DISPLAY=" + display_);
        return environment;
    }

    // A private X server (the first free display, as Xvfb reports it) and
    // openbox on it, started and ready.
    void StartDesktop()
    {
        const fs::path f = folder_.path();
        const std::optional<fs::path> xvfb = FindProgram("Xvfb");
        ASSERT_TRUE(xvfb) << "Xvfb (Debian package xvfb) not found on PATH";
        const std::optional<fs::path> openbox = FindProgram("openbox");
        ASSERT_TRUE(openbox) << "openbox (Debian package openbox) not found on PATH";
        const fs::path xlog = f / "xvfb.log";
        xserver_ = Start({xvfb->string(), "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                         PrivateEnvironment(f), f, xlog);
        // Xvfb writes the display's number on a line of its own once it
        // accepts clients.
        const bool started = WaitFor([&] {
            std::stringstream lines(LogText(xlog));
            for (std::string line; std::getline(lines, line);)
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
                    display_ = ":" + line;
                    return true;
                }
            return ::waitpid(xserver_, nullptr, WNOHANG) != 0;
        });
        ASSERT_TRUE(started && !display_.empty()) << "Xvfb did not start\n" << LogText(xlog);

        // openbox runs its start-up command once it manages the screen.
        const fs::path ready = f / "openbox-ready";
        openbox_ = Start({openbox->string(), "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml", "--startup",
                          "/usr/bin/touch " + ready.string()},
                         Environment(), f, f / "openbox.log");
        ASSERT_TRUE(WaitFor([&] { return fs::exists(ready) || ::waitpid(openbox_, nullptr, WNOHANG) != 0; }) &&
                    fs::exists(ready))
            << "openbox did not start\n"
            << LogText(f / "openbox.log");
    }

    // Runs xdotool with these arguments to its end; whether it succeeded
    // (a failure is reported), its output into output.
    bool Xdotool(const std::vector<std::string>& arguments, std::string* output = nullptr)
    {
        std::vector<std::string> command{xdotool_.string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const fs::path log = folder_.path() / "xdotool.log";
        const pid_t pid = Start(command, Environment(), folder_.path(), log);
        int status = 0;
        const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            ::kill(pid, SIGKILL);
            WaitForExit(pid);
        }
        const bool succeeded = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        EXPECT_TRUE(succeeded) << "xdotool " << arguments.front() << ": " << (ended ? DescribeStatus(status) : "no end")
                               << "\n"
                               << LogText(log);
        if (output)
            *output = LogText(log);
        return succeeded;
    }

    // The settings file ares reads at start: only the keys written count,
    // the others keep ares's defaults. No sound (without a sound server ares
    // loads no game with its default driver), no picture, the keyboard read
    // from the X server, and a home of its own.
    void WriteSettings()
    {
        const fs::path f = folder_.path();
        const fs::path folder = f / "home/.local/share/ares";
        fs::create_directories(folder);
        std::string settings = "Video\n  Driver: None\n"
                               "Audio\n  Driver: None\n"
                               "Input\n  Driver: Xlib\n  Defocus: Allow\n"
                               "General\n  AutoSaveMemory: false\n"
                               "Paths\n  Home: " +
                               (f / "ares-home").string() + "/\n  Screenshots: " + (f / "screenshots").string() +
                               "/\nHotkey\n";
        for (const AresKey& key : {ScreenshotKey, SaveKey, LoadKey, QuitKey})
            settings += std::string("  ") + key.setting + ": 0x1/0/" + std::to_string(key.input) + "\n";
        StateFile::Write(folder / "settings.bml", settings);
    }

    bool AresRunning()
    {
        if (ares_ > 0 && ::waitpid(ares_, &aresStatus_, WNOHANG) == ares_)
            ares_ = -1;
        return ares_ > 0;
    }

    // Holds the key down until the condition holds (or ares ends).
    template <typename Condition> void HoldKeyUntil(const AresKey& key, Condition condition, const std::string& what)
    {
        ASSERT_TRUE(Xdotool({"keydown", key.xdotoolName}));
        const bool met = WaitFor([&] { return condition() || !AresRunning(); }) && condition();
        ASSERT_TRUE(Xdotool({"keyup", key.xdotoolName}));
        ASSERT_TRUE(met) << "ares did not " << what << " while " << key.xdotoolName << " was held ("
                         << (ares_ > 0 ? "still running" : DescribeStatus(aresStatus_)) << ")\n"
                         << LogText(aresLog_);
    }

    bool ScreenshotTaken() const
    {
        const fs::path folder = folder_.path() / "screenshots";
        if (fs::exists(folder))
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                if (entry.path().extension() == ".png")
                    return true;
        return false;
    }

    // Starts ares over the program, focuses its window and waits until the
    // program has run a frame; then the step (a key held until it acted);
    // then quits ares with its hotkey: it writes the battery RAM and ends.
    template <typename Step> void Run(const std::string& label, Step step)
    {
        fs::remove_all(folder_.path() / "screenshots");
        aresLog_ = folder_.path() / (label + ".log");
        ares_ = Start({ares_path_.string(), rom_.string()}, Environment(), folder_.path(), aresLog_);
        // Its window, once shown, made the active one.
        std::string window;
        ASSERT_TRUE(
            Xdotool({"search", "--sync", "--onlyvisible", "--limit", "1", "--pid", std::to_string(ares_)}, &window));
        ASSERT_TRUE(Xdotool({"windowactivate", "--sync", window.substr(0, window.find('\n'))}));
        ASSERT_NO_FATAL_FAILURE(HoldKeyUntil(
            ScreenshotKey, [&] { return ScreenshotTaken(); }, "take a screenshot"));
        ASSERT_NO_FATAL_FAILURE(step());
        ASSERT_NO_FATAL_FAILURE(HoldKeyUntil(
            QuitKey, [&] { return !AresRunning(); }, "quit"));
        ASSERT_TRUE(WIFEXITED(aresStatus_) && WEXITSTATUS(aresStatus_) == 0)
            << "ares (" << label << "): " << DescribeStatus(aresStatus_) << "\n"
            << LogText(aresLog_);
    }

    // 1. ares powers the program on and saves a state in slot 1 once it has
    // run; the battery RAM it writes on quitting shows the program ran. The
    // state's layout as ares wrote it. Where the work RAM lies in the state.
    void SaveWithAres(const fs::path& statePath, const fs::path& ramPath, std::size_t& ramOffset,
                      Bytes* batteryRam = nullptr)
    {
        const std::size_t sramSize = static_cast<std::size_t>(GetParam()) * 1024;
        ASSERT_NO_FATAL_FAILURE(Run("save", [&] {
            return HoldKeyUntil(
                SaveKey, [&] { return fs::exists(statePath); }, "save a state");
        }));
        const Bytes firstRam = ReadBytes(ramPath);
        ASSERT_NO_FATAL_FAILURE(ExpectProgramRan(firstRam, sramSize));
        ASSERT_EQ(Hex(RamShownBy(firstRam)), Hex(PowerOnRam())) << "the program did not run as written";

        const Bytes state = ReadBytes(statePath);
        EXPECT_EQ(Text(state, 0, 4), "BST1");
        EXPECT_EQ(Text(state, FormatBuilders::AresVersionOffset, 16), AresVersion);
        EXPECT_EQ(state.size(), FormatBuilders::Ares125SizeWithoutSram + sramSize) << "state length";
        ASSERT_GE(state.size(), FormatBuilders::Ares125SramOffset + sramSize);
        EXPECT_TRUE(std::equal(firstRam.begin(), firstRam.end(), state.begin() + FormatBuilders::Ares125SramOffset))
            << "the battery RAM in the state";
        const std::optional<std::size_t> marker = Find(state, Marker());
        ASSERT_TRUE(marker) << "work RAM not found in the state";
        EXPECT_EQ(*marker - MarkerAddress, FormatBuilders::Ares125RamOffsetWithoutSram + sramSize)
            << "work RAM offset in the state";
        ramOffset = *marker - MarkerAddress;
        if (batteryRam)
            *batteryRam = firstRam;
        fs::remove(ramPath);
    }

    // 3. ares loads the state of slot 1, runs some frames more and quits;
    // the battery RAM it writes (into ram) shows the game's work RAM after
    // the load and the program's moves.
    void LoadWithAres(const fs::path& statePath, const fs::path& ramPath, Bytes& ram, const std::string& label = "load")
    {
        // The state is read when the kernel reports it closed after reading.
        struct Watch {
            int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            ~Watch()
            {
                if (fd >= 0)
                    ::close(fd);
            }
        } watch;
        ASSERT_GE(watch.fd, 0) << std::strerror(errno);
        ASSERT_GE(::inotify_add_watch(watch.fd, statePath.c_str(), IN_CLOSE_NOWRITE), 0) << std::strerror(errno);
        bool read = false;
        auto stateRead = [&] {
            alignas(inotify_event) char buffer[4096];
            while (::read(watch.fd, buffer, sizeof buffer) > 0)
                read = true;
            return read;
        };
        ASSERT_NO_FATAL_FAILURE(Run(label, [&] {
            ASSERT_NO_FATAL_FAILURE(HoldKeyUntil(LoadKey, stateRead, "read the state"));
            // The program's moves take a frame each (MirrorAt). ares saves a
            // state between two frames, for a press of its key seen once a
            // frame, and a new press only after the key was seen up: four
            // saves let more than the moves' frames pass.
            for (int save = 0; save < 4; ++save) {
                fs::remove(statePath);
                ASSERT_NO_FATAL_FAILURE(HoldKeyUntil(
                    SaveKey, [&] { return fs::exists(statePath); }, "save a state"));
            }
        }));
        ram = ReadBytes(ramPath);
        fs::remove(ramPath);
        ASSERT_NO_FATAL_FAILURE(ExpectProgramRan(ram, static_cast<std::size_t>(GetParam()) * 1024));
    }

    void Prepare()
    {
        ASSERT_EQ(MissingAssembler(), "") << "not found";
        const std::optional<fs::path> ares = FindProgram("ares", {"/usr/games"});
        ASSERT_TRUE(ares) << "ares (Debian package ares) not found on PATH";
        ares_path_ = *ares;
        const std::optional<fs::path> xdotool = FindProgram("xdotool");
        ASSERT_TRUE(xdotool) << "xdotool (Debian package xdotool) not found on PATH";
        xdotool_ = *xdotool;
        ASSERT_NO_FATAL_FAILURE(StartDesktop());
        WriteSettings();
        rom_ = folder_.path() / "game.sfc";
        fs::copy_file(TestRom(GetParam()), rom_);
    }

    EmulatorFolder folder_;
    fs::path ares_path_;
    fs::path xdotool_;
    fs::path rom_;
    fs::path aresLog_;
    std::string display_;
    pid_t xserver_ = -1;
    pid_t openbox_ = -1;
    pid_t ares_ = -1;
    int aresStatus_ = 0;
};

// The driving alone: the test writes the edits into the saved state itself,
// at the work RAM's place, and ares must show them.
TEST_P(Ares, StateEditedByHandIsLiveInTheGamesRam)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const fs::path statePath = folder_.path() / "game.bs1";
    const fs::path ramPath = folder_.path() / "game.ram";
    std::size_t ramOffset = 0;
    ASSERT_NO_FATAL_FAILURE(SaveWithAres(statePath, ramPath, ramOffset));

    // 2. The edits, byte by byte.
    Bytes state = ReadBytes(statePath);
    for (const auto& [address, value] : EditedRam())
        state.at(ramOffset + address) = value;
    WriteBytes(statePath, state);

    Bytes secondRam;
    ASSERT_NO_FATAL_FAILURE(LoadWithAres(statePath, ramPath, secondRam));
    EXPECT_EQ(Hex(RamShownBy(secondRam)), Hex(ExpectedAfterEdit()));
}

// The whole way: Kestrove's own code edits ares's state.
TEST_P(Ares, EditedStateIsLiveInTheGamesRam)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const fs::path statePath = folder_.path() / "game.bs1";
    const fs::path ramPath = folder_.path() / "game.ram";
    std::size_t ramOffset = 0;
    Bytes batteryRam;
    ASSERT_NO_FATAL_FAILURE(SaveWithAres(statePath, ramPath, ramOffset, &batteryRam));

    // 2. Kestrove edits the state, in place; the battery RAM it finds there
    // is the one ares wrote beside it.
    ASSERT_NO_FATAL_FAILURE(
        EditWithKestrove(statePath, SaveState::Emulator::Ares, SaveState::Compression::None, ramOffset, batteryRam));

    Bytes secondRam;
    ASSERT_NO_FATAL_FAILURE(LoadWithAres(statePath, ramPath, secondRam));
    EXPECT_EQ(Hex(RamShownBy(secondRam)), Hex(ExpectedAfterEdit()));
}

INSTANTIATE_TEST_SUITE_P(Sram, Ares, ::testing::Values(2, 8),
                         [](const auto& info) { return std::to_string(info.param) + "KiB"; });

// The edited state, made at each moment, through the game's moves.
class AresMoves : public Ares {};

TEST_P(AresMoves, EditsSurviveTheGamesMoves)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const fs::path statePath = folder_.path() / "game.bs1";
    const fs::path ramPath = folder_.path() / "game.ram";
    std::size_t ramOffset = 0;
    ASSERT_NO_FATAL_FAILURE(SaveWithAres(statePath, ramPath, ramOffset));
    const Bytes saved = ReadBytes(statePath);
    for (const MovesCase& moves : MovesCases) {
        WriteBytes(statePath, saved);
        const Edited edited = EditAsMadeAt(statePath, moves);
        Bytes ram;
        ASSERT_NO_FATAL_FAILURE(LoadWithAres(statePath, ramPath, ram, std::string("load ") + moves.name));
        ExpectEditsSurviveTheMoves(ram, moves, edited);
    }
}

INSTANTIATE_TEST_SUITE_P(Sram, AresMoves, ::testing::Values(2),
                         [](const auto& info) { return std::to_string(info.param) + "KiB"; });

}  // namespace
