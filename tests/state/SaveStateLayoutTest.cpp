// The save-state layout: the Yoshi table both ways, and the flags and fields
// applied to a synthetic state file through the byte routines.

#include "Functions.h"
#include "SaveStateLayout.h"
#include "StateFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <set>

namespace {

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

class LayoutOnFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("smw.zs1");
        original = StateFile::MakeContent(7);
        StateFile::Write(path, original);
    }
    QTemporaryDir dir;
    QString path;
    QByteArray original;
};

TEST_F(LayoutOnFile, EachFlagChangesExactlyItsOwnByte)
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
    for (const Flag& flag : flags) {
        SCOPED_TRACE(flag.name);
        StateFile::Write(path, original);
        WriteFileByte(flag.offset, path, flag.value);
        QByteArray expected = original;
        expected[flag.offset] = static_cast<char>(flag.value);
        EXPECT_EQ(StateFile::Read(path), expected);
    }
    // The game keeps the four block switches side by side, green first.
    EXPECT_EQ(SaveState::GreenBlocks, 11066);
    EXPECT_EQ(SaveState::YellowBlocks, SaveState::GreenBlocks + 1);
    EXPECT_EQ(SaveState::BlueBlocks, SaveState::GreenBlocks + 2);
    EXPECT_EQ(SaveState::RedBlocks, SaveState::GreenBlocks + 3);
}

TEST_F(LayoutOnFile, EveryPositionIsItsOwnByteInsideTheHeaderlessPart)
{
    // Writing a distinct marker at every position and reading them all back
    // shows that no two positions share a byte and none touches the header.
    const std::int32_t positions[] = {
        SaveState::TimeHundreds, SaveState::TimeTens,     SaveState::TimeUnits,     SaveState::LevelsPassed,
        SaveState::Lives,        SaveState::Coins,        SaveState::MarioType,     SaveState::MarioTypeCopy,
        SaveState::BonusGames,   SaveState::Brightness,   SaveState::SpareItem,     SaveState::SpareItemCopy,
        SaveState::Yoshi,        SaveState::GreenBlocks,  SaveState::YellowBlocks,  SaveState::BlueBlocks,
        SaveState::RedBlocks,    SaveState::SaveDialog};
    int marker = 100;
    for (std::int32_t offset : positions) {
        EXPECT_GE(offset, 28);
        EXPECT_LT(offset, StateFile::Size);
        WriteFileByte(offset, path, marker++);
    }
    marker = 100;
    for (std::int32_t offset : positions)
        EXPECT_EQ(ReadFileByte(offset, path), marker++) << offset;
    EXPECT_EQ(std::set<std::int32_t>(std::begin(positions), std::end(positions)).size(), std::size(positions));
}

}  // namespace
