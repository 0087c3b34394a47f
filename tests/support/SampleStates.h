#pragma once

// The catalogue of sample states the state, window and benchmark tests
// share: one state of each container and compression Kestrove reads, with
// what a test needs to judge a file afterwards (how to decode it, where the
// work RAM sits then, how a change is written). The hand-written ZSNES
// offsets of every field live here too, once. Everything here is a fixed
// literal or built by tests/support/FormatBuilders (zlib directly), never by
// the code under test (only the names of its emulators and compressions are
// shared). Standard C++ and zlib only (also built for Windows).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "state/Formats.h"
#include "tests/support/FormatBuilders.h"
#include "tests/support/StateFile.h"

namespace Samples {

using FormatBuilders::Bytes;

using SaveState::Compression;
using SaveState::Emulator;

struct Sample {
    const char* name;
    // The whole file for the given work RAM.
    std::function<Bytes(const Bytes& ram)> build;
    // The file's content decoded (plain: as it is).
    std::function<Bytes(const Bytes& file)> decode;
    std::size_t ramOffset;  // in the decoded content
    Emulator emulator;
    Compression compression;
    const char* fileName;
    // Written in place (plain), or replaced by a new file (compressed).
    bool inPlace;
};

// One sample of every container and compression.
const std::vector<Sample>& All();
// The sample of that name; throws std::invalid_argument for another.
const Sample& Named(const std::string& name);
// The samples that are written in place (ZSNES and every plain container)
// and those that are replaced.
std::vector<Sample> InPlace();
std::vector<Sample> Replaced();

// The sample's name, for gtest's messages.
void PrintTo(const Sample& sample, std::ostream* out);

// A gtest-safe name for a sample (letters and digits only).
std::string TestName(const Sample& sample);

// A ZSNES state's bytes: StateFile's content with the work RAM from 0xC13 as
// far as both go.
Bytes ZsnesState(const Bytes& ram);

// A sample written into a fresh folder, built on TestRam(3) or the RAM given.
class SampleFile {
public:
    explicit SampleFile(const Sample& sample, const Bytes& ram = FormatBuilders::TestRam(3));
    // The file's content replaced by the sample built on ram, the way an
    // emulator saves into its slot again (the same file, truncated and
    // written).
    void Rewrite(const Bytes& ram) const;
    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& folder() const { return folder_.path(); }
    const Sample& sample() const { return sample_; }
    const Bytes& original() const { return original_; }
    // The file now, and decoded.
    Bytes bytes() const;
    Bytes decoded() const;
    Bytes originalDecoded() const;
    // The names in the folder, sorted.
    std::vector<std::string> entries() const;

private:
    TemporaryFolder folder_;
    const Sample& sample_;
    std::filesystem::path path_;
    Bytes original_;
};

// bytes cut to length; bytes with more after them; bytes with one byte, or
// a little-endian u32, put at at.
Bytes Cut(Bytes bytes, std::size_t length);
Bytes Appended(Bytes bytes, const Bytes& more);
Bytes Patched(Bytes bytes, std::size_t at, std::uint8_t value);
Bytes PatchLe32(Bytes bytes, std::size_t at, std::uint32_t value);

Bytes ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);

// The ZSNES file offsets of the fields and flags (0xC13 plus the RAM
// address), written out by hand. SpareItem, MarioTypeCopy and Yoshi are
// Mario's copies ($0DBC, $0DB8, $0DBA), SpareItemCopy the live item box
// ($0DC2); in a level Yoshi shows from YoshiCarried ($0DC1) and YoshiColour
// ($13C7). The state's game mode ($0100) and turn ($0DB3) choose the copy
// the window shows.
namespace ZsnesOffset {
inline constexpr std::int32_t TimeHundreds = 6980, TimeTens = 6981, TimeUnits = 6982, LevelsPassed = 11073,
                              Lives = 6609, Coins = 6610, MarioType = 3116, MarioTypeCopy = 6603, BonusGames = 7003,
                              Brightness = 6593, SpareItem = 6607, SpareItemCopy = 6613, Yoshi = 6605;
inline constexpr std::int32_t LivesCopy = 6599, LuigiLivesCopy = 6600, CoinsCopy = 6601, LevelsPassedCopy = 11240,
                              YoshiCarried = 6612, YoshiColour = 8154, GameMode = 3347, PlayerTurn = 6598;
// Luigi's copies and bonus games, each the byte after Mario's.
inline constexpr std::int32_t LuigiCoinsCopy = 6602, LuigiMarioTypeCopy = 6604, LuigiBonusGames = 7004,
                              LuigiSpareItem = 6608, LuigiYoshi = 6606;
inline constexpr std::int32_t GreenBlocks = 11066, YellowBlocks = 11067, BlueBlocks = 11068, RedBlocks = 11069,
                              SaveDialog = 10138;
// The blocks' copies in the progress image ($1FCE-$1FD1).
inline constexpr std::int32_t GreenBlocksCopy = 11233, YellowBlocksCopy = 11234, BlueBlocksCopy = 11235,
                              RedBlocksCopy = 11236;
}  // namespace ZsnesOffset

// A ZSNES state's field bytes by offset in which every field holds a value
// the window shows as it is (so that a save writes only what was edited):
// time 300, levels 12, lives 5, coins 10, Mario type 1, bonus 7, brightness
// 15, spare item 2, blue Yoshi (along, and in Mario's copy), made in a level
// in Mario's turn; with the chosen ones changed.
std::map<std::int32_t, unsigned char> ValidFields(std::map<std::int32_t, unsigned char> chosen = {});

}  // namespace Samples
