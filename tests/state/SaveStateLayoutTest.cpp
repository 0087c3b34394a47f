// The save-state layout: the Yoshi table both ways, the flags and fields
// applied to a synthetic state file through the byte routines, and which
// files count as a state file at all. Standard C++ and GoogleTest only (also
// built for Windows).

#include "state/SaveStateLayout.h"
#include "state/Functions.h"
#include "state/StateFileCheck.h"
#include "tests/support/StateFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The stored byte is not twice the index: 2 is missing from the table, so 4 is index 1 and 10 is
// index 4. Both directions run over one list of pairs, which shows that the two functions are
// inverses on these five entries.
TEST(YoshiTable, TranslatesTheFiveColoursBothWays)
{
    struct Entry {
        int stored;
        int index;
    };
    const Entry table[] = {{0, 0}, {4, 1}, {6, 2}, {8, 3}, {10, 4}};
    for (const Entry& entry : table) {
        EXPECT_EQ(SaveState::YoshiIndexFromByte(entry.stored), entry.index);
        EXPECT_EQ(SaveState::YoshiByteFromIndex(entry.index), entry.stored);
    }
}

TEST(YoshiTable, HasNoEntryForOtherBytesOrIndices)
{
    // The sweep counts instead of comparing: with the five pairs of the test above known to be
    // there, a count of 5 leaves no room for a sixth entry among the 256 byte values.
    int entries = 0;
    for (int stored = 0; stored <= 255; ++stored)
        if (SaveState::YoshiIndexFromByte(stored) != SaveState::NoEntry)
            ++entries;
    EXPECT_EQ(entries, 5);
    // -1 and 256 lie outside a byte. A lookup that cut its argument to eight bits would turn 256
    // into 0 and find an entry.
    for (int stored : {1, 2, 3, 5, 7, 9, 11, 255, -1, 256})
        EXPECT_EQ(SaveState::YoshiIndexFromByte(stored), SaveState::NoEntry) << stored;
    for (int index : {-1, 5, 6, 255})
        EXPECT_EQ(SaveState::YoshiByteFromIndex(index), SaveState::NoEntry) << index;
}

// Each flag of the table, written at its ZSNES offset with its value,
// changes exactly that byte.
TEST(LayoutOnFile, EachFlagChangesExactlyItsOwnByte)
{
    // Offsets and values are written out here as plain numbers, so that a wrong address in the
    // flag table cannot agree with itself.
    struct Expected {
        SaveState::FlagId id;
        const char* name;
        std::int32_t offset;
        unsigned char value;
    };
    const Expected flags[] = {{SaveState::FlagId::GreenBlocks, "green", 11066, 1},
                              {SaveState::FlagId::YellowBlocks, "yellow", 11067, 1},
                              {SaveState::FlagId::BlueBlocks, "blue", 11068, 1},
                              {SaveState::FlagId::RedBlocks, "red", 11069, 1},
                              {SaveState::FlagId::SaveDialog, "save dialog", 10138, 7}};
    ASSERT_EQ(SaveState::Flags.size(), std::size(flags));
    for (const Expected& expected : flags) {
        SCOPED_TRACE(expected.name);
        const SaveState::Flag& flag = SaveState::FlagOf(expected.id);
        // A new file for each flag: with a shared one the map below would also hold the bytes of
        // the flags before.
        StateFile state;
        WriteFileByte(SaveState::ZsnesOffset(flag.address), state.path(), flag.value);
        EXPECT_EQ(state.changes(), (std::map<std::int32_t, unsigned char>{{expected.offset, expected.value}}));
    }
}

// Every position of the table (fields, their copies, flags) is a byte of
// its own past the ZSNES header and inside the minimum size.
TEST(LayoutOnFile, EveryPositionIsItsOwnByteInsideTheHeaderlessPart)
{
    std::vector<std::int32_t> positions;
    for (const SaveState::Field& field : SaveState::Fields) {
        positions.push_back(SaveState::ZsnesOffset(field.address));
        if (field.livePerPlayer)
            positions.push_back(SaveState::ZsnesOffset(field.address + 1));
        if (field.playerCopy) {
            positions.push_back(SaveState::ZsnesOffset(*field.playerCopy));
            positions.push_back(SaveState::ZsnesOffset(*field.playerCopy + 1));
        }
        if (field.progressCopy)
            positions.push_back(SaveState::ZsnesOffset(*field.progressCopy));
    }
    for (const SaveState::Flag& flag : SaveState::Flags) {
        positions.push_back(SaveState::ZsnesOffset(flag.address));
        if (flag.progressCopy)
            positions.push_back(SaveState::ZsnesOffset(*flag.progressCopy));
    }
    for (std::uint32_t address : {SaveState::YoshiCarried, SaveState::GameMode, SaveState::PlayerTurn})
        positions.push_back(SaveState::ZsnesOffset(address));
    // 11 live fields, 1 second player's byte (bonus games), 5 pairs of player copies, 1 progress
    // copy, 5 flags with 4 progress copies, and 3 single addresses: 11 + 1 + 10 + 1 + 5 + 4 + 3 =
    // 35.
    ASSERT_EQ(positions.size(), 35u);
    // The highest position is the progress copy of the levels passed at 11240, so a file has to be
    // 11241 bytes long to hold it.
    EXPECT_EQ(SaveState::MinimumSize, 11241u);
    StateFile state;
    // Each position gets a marker of its own, 100 to 134 for the 35 of them, which still fits a
    // byte.
    int marker = 100;
    for (std::int32_t offset : positions) {
        // 28 is the 26 characters of the version 143 header and the two bytes after it.
        EXPECT_GE(offset, 28);
        EXPECT_LT(static_cast<std::uintmax_t>(offset), SaveState::MinimumSize);
        WriteFileByte(offset, state.path(), marker++);
    }
    // Reading starts after the last write: if two positions shared a byte, the earlier one would
    // read back the later one's marker.
    marker = 100;
    for (std::int32_t offset : positions)
        EXPECT_EQ(ReadFileByte(offset, state.path()), marker++) << offset;
    EXPECT_EQ(std::set<std::int32_t>(positions.begin(), positions.end()).size(), positions.size());
    EXPECT_EQ(state.changes().size(), positions.size());
}

// The table's RAM addresses land on the game's ZSNES offsets, every copy
// too (Mario's; Luigi's is the next byte), in the order a save writes them.
TEST(LayoutOnFile, FieldOffsetsAreTheGamesOwn)
{
    struct Position {
        SaveState::FieldId id;
        const char* name;
        std::int32_t live;
        bool livePerPlayer;
        std::int32_t playerCopy;  // 0: none
        std::int32_t progressCopy;  // 0: none
    };
    // The player copies are five neighbouring pairs from 6599 to 6608, right behind the player
    // turn byte at 6598. Lives, for example, are at 6599 for Mario and 6600 for Luigi.
    const Position positions[] = {{SaveState::FieldId::TimeHundreds, "time hundreds", 6980, false, 0, 0},
                                  {SaveState::FieldId::TimeTens, "time tens", 6981, false, 0, 0},
                                  {SaveState::FieldId::TimeUnits, "time units", 6982, false, 0, 0},
                                  {SaveState::FieldId::LevelsPassed, "levels passed", 11073, false, 0, 11240},
                                  {SaveState::FieldId::Lives, "lives", 6609, false, 6599, 0},
                                  {SaveState::FieldId::Coins, "coins", 6610, false, 6601, 0},
                                  {SaveState::FieldId::MarioType, "Mario type", 3116, false, 6603, 0},
                                  {SaveState::FieldId::BonusGames, "bonus games", 7003, true, 0, 0},
                                  {SaveState::FieldId::Brightness, "brightness", 6593, false, 0, 0},
                                  {SaveState::FieldId::SpareItem, "spare item", 6613, false, 6607, 0},
                                  {SaveState::FieldId::Yoshi, "Yoshi", 8154, false, 6605, 0}};
    // Has to stop the test on a mismatch, since the loop indexes both tables with the same i.
    ASSERT_EQ(SaveState::Fields.size(), std::size(positions));
    for (std::size_t i = 0; i < std::size(positions); ++i) {
        const Position& position = positions[i];
        SCOPED_TRACE(position.name);
        // Taken by position and not looked up by id, which is what makes the order part of the
        // test.
        const SaveState::Field& field = SaveState::Fields[i];
        EXPECT_EQ(field.id, position.id) << "order";
        EXPECT_EQ(SaveState::ZsnesOffset(field.address), position.live);
        EXPECT_EQ(field.livePerPlayer, position.livePerPlayer);
        EXPECT_EQ(field.playerCopy ? SaveState::ZsnesOffset(*field.playerCopy) : 0, position.playerCopy);
        EXPECT_EQ(field.progressCopy ? SaveState::ZsnesOffset(*field.progressCopy) : 0, position.progressCopy);
    }
    EXPECT_EQ(SaveState::ZsnesOffset(SaveState::YoshiCarried), 6612);
    EXPECT_EQ(SaveState::ZsnesOffset(SaveState::GameMode), 3347);
    EXPECT_EQ(SaveState::ZsnesOffset(SaveState::PlayerTurn), 6598);
}

// The block flags' copies in the progress image: green, yellow, blue, red
// at 0xC13 + $1FCE-$1FD1; the save dialog request has none.
TEST(LayoutOnFile, BlockFlagsHaveTheirProgressImageCopies)
{
    // Green, for example: 0xC13 is 3091 and $1FCE is 8142, together 11233. That is 167 bytes past
    // the live flag at 11066, and the other three colours keep the same distance.
    const std::pair<SaveState::FlagId, std::int32_t> copies[] = {{SaveState::FlagId::GreenBlocks, 11233},
                                                                 {SaveState::FlagId::YellowBlocks, 11234},
                                                                 {SaveState::FlagId::BlueBlocks, 11235},
                                                                 {SaveState::FlagId::RedBlocks, 11236},
                                                                 {SaveState::FlagId::SaveDialog, 0}};
    for (const auto& [id, offset] : copies) {
        const SaveState::Flag& flag = SaveState::FlagOf(id);
        EXPECT_EQ(flag.progressCopy ? SaveState::ZsnesOffset(*flag.progressCopy) : 0, offset) << flag.name;
    }
}

// --- Which files are state files ----------------------------------------------

// A file of the given length that starts with header, the rest filled from
// the synthetic state.
std::string StartingWith(const std::string& header, std::size_t length)
{
    std::string content = StateFile::Content();
    content.replace(0, header.size(), header);
    content.resize(length, '\x5A');
    return content;
}

// content is the whole file, byte for byte. name also becomes the last part of the test's name, so
// it has to be unique and made of letters, digits or underscores.
struct Candidate {
    const char* name;
    std::string content;
    bool isState;
};

void PrintTo(const Candidate& candidate, std::ostream* out)
{
    *out << candidate.name;
}

class StateFileCheck : public ::testing::TestWithParam<Candidate> {};

TEST_P(StateFileCheck, TellsStateFilesFromOthers)
{
    StateFile state;
    const fs::path path = state.folder() / "candidate.zst";
    StateFile::Write(path, GetParam().content);
    EXPECT_EQ(SaveState::IsSaveState(path), GetParam().isState);
    // EXPECT_TRUE on the comparison instead of EXPECT_EQ, which would print both contents on a
    // failure.
    EXPECT_TRUE(StateFile::Read(path) == GetParam().content) << "the check changed the file";
}

// Two conditions are tested apart: the header text at offset 0 and the minimum length. 11241 and
// 11240 bytes fix the limit, while the wrong headers are on files long enough that only the text
// can refuse them. The script holds the header text too, but not at its start. V0.6 and V143 both
// pass, so what follows "File" does not decide between them.
INSTANTIATE_TEST_SUITE_P(
    Files, StateFileCheck,
    ::testing::Values(Candidate{"Version143", StateFile::Content(), true},
                      Candidate{"Version06", StartingWith("ZSNES Save State File V0.6\x1A\x3C", 275 * 1024), true},
                      Candidate{"ShortestState", StartingWith("ZSNES Save State File V143", 11241), true},
                      Candidate{"OneByteShort", StartingWith("ZSNES Save State File V143", 11240), false},
                      Candidate{"TruncatedState", StartingWith("ZSNES Save State File V143", 6000), false},
                      Candidate{"HeaderOnly", "ZSNES Save State File", false}, Candidate{"Empty", "", false},
                      Candidate{"LastHeaderLetterWrong", StartingWith("ZSNES Save State Filf", 275 * 1024), false},
                      Candidate{"FirstHeaderLetterWrong", StartingWith("zSNES Save State File", 275 * 1024), false},
                      Candidate{"Zstandard", StartingWith(std::string("\x28\xB5\x2F\xFD", 4), 275 * 1024), false},
                      Candidate{"ShellScript",
                                StartingWith("#!/bin/sh\nrm -rf \"$HOME/ZSNES Save State File\"\n", 20000), false}),
    [](const ::testing::TestParamInfo<Candidate>& info) { return std::string(info.param.name); });

// The prefix and the last line keep the outcomes apart, so a comparison with OpenMessage fails on
// another exception and on a plain true or false.
std::string MessageOf(const fs::path& path)
{
    try {
        SaveState::IsSaveState(path);
    } catch (const EFOpenError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other exception: ") + e.what();
    }
    return "(no exception)";
}

std::string OpenMessage(const fs::path& path)
{
    // In C++20 u8string has char8_t characters. Copying them one by one keeps the UTF-8 bytes as
    // they are, where path.string() on Windows would convert to the narrow encoding.
    const std::u8string name = path.u8string();
    return "Cannot open file " + std::string(name.begin(), name.end());
}

// A folder, a file held by another opener and a FIFO are among the byte
// routines' faults, which run the check too.
TEST(IsSaveStateOpen, NotAFileThrowsTheOpenError)
{
    StateFile state;
    const fs::path missing = state.folder() / "missing.zst";
    EXPECT_EQ(MessageOf(missing), OpenMessage(missing));
    EXPECT_FALSE(fs::exists(missing));
#ifndef _WIN32
    // /dev/zero can be opened and read without end, but it is no regular file: the check has to
    // throw for it, not answer false after reading zeros.
    const fs::path zero = state.folder() / "zero.zst";
    fs::create_symlink("/dev/zero", zero);
    EXPECT_EQ(MessageOf(zero), OpenMessage(zero));
#endif
}

TEST(IsSaveStateOpen, ALinkToAStateIsAState)
{
    StateFile state;
    const fs::path link = state.folder() / "link.zst";
    // With an error code, a system that refuses links skips the test; the throwing overload would
    // fail it.
    std::error_code error;
    fs::create_symlink(state.path(), link, error);
    if (error)
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    EXPECT_TRUE(SaveState::IsSaveState(link));
}

}  // namespace
