// The save-state layout: the Yoshi table both ways, the flags and fields
// applied to a synthetic state file through the byte routines, and which
// files count as a state file at all. Standard C++ and GoogleTest only (also
// built for Windows).

#include "state/Functions.h"
#include "state/SaveStateLayout.h"
#include "state/StateFileCheck.h"
#include "tests/support/StateFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <string>


namespace {

namespace fs = std::filesystem;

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
    int entries = 0;
    for (int stored = 0; stored <= 255; ++stored)
        if (SaveState::YoshiIndexFromByte(stored) != SaveState::NoEntry)
            ++entries;
    EXPECT_EQ(entries, 5);
    for (int stored : {1, 2, 3, 5, 7, 9, 11, 255, -1, 256})
        EXPECT_EQ(SaveState::YoshiIndexFromByte(stored), SaveState::NoEntry) << stored;
    for (int index : {-1, 5, 6, 255})
        EXPECT_EQ(SaveState::YoshiByteFromIndex(index), SaveState::NoEntry) << index;
}

TEST(LayoutOnFile, EachFlagChangesExactlyItsOwnByte)
{
    struct Flag {
        const char* name;
        std::int32_t offset;
        std::int32_t value;
    };
    const Flag flags[] = {{"green", SaveState::GreenBlocks, SaveState::BlocksOnValue},
                          {"yellow", SaveState::YellowBlocks, SaveState::BlocksOnValue},
                          {"blue", SaveState::BlueBlocks, SaveState::BlocksOnValue},
                          {"red", SaveState::RedBlocks, SaveState::BlocksOnValue},
                          {"save dialog", SaveState::SaveDialog, SaveState::SaveDialogValue}};
    const std::int32_t expectedOffsets[] = {11066, 11067, 11068, 11069, 10138};
    const std::int32_t expectedValues[] = {1, 1, 1, 1, 7};
    for (std::size_t i = 0; i < std::size(flags); ++i) {
        const Flag& flag = flags[i];
        SCOPED_TRACE(flag.name);
        StateFile state;
        WriteFileByte(flag.offset, state.path(), flag.value);
        EXPECT_EQ(state.changes(),
                  (std::map<std::int32_t, unsigned char>{
                      {expectedOffsets[i], static_cast<unsigned char>(expectedValues[i])}}));
    }
}

TEST(LayoutOnFile, EveryPositionIsItsOwnByteInsideTheHeaderlessPart)
{
    // Writing a distinct marker at every position and reading them all back
    // shows that no two positions share a byte and none touches the header.
    const std::int32_t positions[] = {
        SaveState::TimeHundreds, SaveState::TimeTens,     SaveState::TimeUnits,     SaveState::LevelsPassed,
        SaveState::Lives,        SaveState::Coins,        SaveState::MarioType,     SaveState::MarioTypeCopy,
        SaveState::BonusGames,   SaveState::Brightness,   SaveState::SpareItem,     SaveState::SpareItemCopy,
        SaveState::Yoshi,        SaveState::GreenBlocks,  SaveState::YellowBlocks,  SaveState::BlueBlocks,
        SaveState::RedBlocks,    SaveState::SaveDialog};
    StateFile state;
    int marker = 100;
    for (std::int32_t offset : positions) {
        EXPECT_GE(offset, 28);
        EXPECT_LT(static_cast<std::uintmax_t>(offset), SaveState::MinimumSize);
        WriteFileByte(offset, state.path(), marker++);
    }
    marker = 100;
    for (std::int32_t offset : positions)
        EXPECT_EQ(ReadFileByte(offset, state.path()), marker++) << offset;
    EXPECT_EQ(std::set<std::int32_t>(std::begin(positions), std::end(positions)).size(), std::size(positions));
    EXPECT_EQ(state.changes().size(), std::size(positions));
}

TEST(LayoutOnFile, FieldOffsetsAreTheGamesOwn)
{
    struct Position {
        const char* name;
        std::int32_t offset;
        std::int32_t expected;
    };
    const Position positions[] = {{"time hundreds", SaveState::TimeHundreds, 6980},
                                  {"time tens", SaveState::TimeTens, 6981},
                                  {"time units", SaveState::TimeUnits, 6982},
                                  {"levels passed", SaveState::LevelsPassed, 11073},
                                  {"lives", SaveState::Lives, 6609},
                                  {"coins", SaveState::Coins, 6610},
                                  {"Mario type", SaveState::MarioType, 3116},
                                  {"Mario type copy", SaveState::MarioTypeCopy, 6603},
                                  {"bonus games", SaveState::BonusGames, 7003},
                                  {"brightness", SaveState::Brightness, 6593},
                                  {"spare item", SaveState::SpareItem, 6607},
                                  {"spare item copy", SaveState::SpareItemCopy, 6613},
                                  {"Yoshi", SaveState::Yoshi, 6605}};
    for (const Position& position : positions)
        EXPECT_EQ(position.offset, position.expected) << position.name;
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
    EXPECT_TRUE(StateFile::Read(path) == GetParam().content) << "the check changed the file";
}

INSTANTIATE_TEST_SUITE_P(
    Files, StateFileCheck,
    ::testing::Values(
        Candidate{"Version143", StateFile::Content(), true},
        Candidate{"Version06", StartingWith("ZSNES Save State File V0.6\x1A\x3C", 275 * 1024), true},
        Candidate{"ShortestState", StartingWith("ZSNES Save State File V143", 11074), true},
        Candidate{"OneByteShort", StartingWith("ZSNES Save State File V143", 11073), false},
        Candidate{"TruncatedState", StartingWith("ZSNES Save State File V143", 6000), false},
        Candidate{"HeaderOnly", "ZSNES Save State File", false},
        Candidate{"Empty", "", false},
        Candidate{"LastHeaderLetterWrong", StartingWith("ZSNES Save State Filf", 275 * 1024), false},
        Candidate{"FirstHeaderLetterWrong", StartingWith("zSNES Save State File", 275 * 1024), false},
        Candidate{"Zstandard", StartingWith(std::string("\x28\xB5\x2F\xFD", 4), 275 * 1024), false},
        Candidate{"ShellScript", StartingWith("#!/bin/sh\nrm -rf \"$HOME/ZSNES Save State File\"\n", 20000), false}),
    [](const ::testing::TestParamInfo<Candidate>& info) { return std::string(info.param.name); });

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
    const fs::path zero = state.folder() / "zero.zst";
    fs::create_symlink("/dev/zero", zero);
    EXPECT_EQ(MessageOf(zero), OpenMessage(zero));
#endif
}

TEST(IsSaveStateOpen, ALinkToAStateIsAState)
{
    StateFile state;
    const fs::path link = state.folder() / "link.zst";
    std::error_code error;
    fs::create_symlink(state.path(), link, error);
    if (error)
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    EXPECT_TRUE(SaveState::IsSaveState(link));
}

}  // namespace
