// The editor's values to and from a state without the window: the bytes a
// set of values writes, the fields read from every container, and the save
// that asks before overwriting another program's change, on real files of
// every container. Standard C++ and GoogleTest; also built for Windows.

#include "state/FieldTransfer.h"
#include "tests/support/FormatBuilders.h"
#include "tests/support/SampleStates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace SaveState;
using Samples::Bytes;
using Samples::Sample;
using Samples::SampleFile;

}  // namespace

namespace SaveState {
void PrintTo(const RamWrite& write, std::ostream* out)
{
    *out << "{0x" << std::hex << write.address << ", " << std::dec << int{write.value} << "}";
}
}  // namespace SaveState

namespace {

// ---------------------------------------------------------------- writes

struct WritesCase {
    const char* name;
    FieldValues values;
    std::vector<RamWrite> expected;
};

TEST(FieldWrites, EachValueGoesToEveryAddressOfItsFieldUnderTheLowByteRule)
{
    const WritesCase cases[] = {
        {"every field, in the table's order, copies beside their field (a level, Mario's turn)",
         {{FieldId::TimeHundreds, 3},
          {FieldId::TimeTens, 0},
          {FieldId::TimeUnits, 9},
          {FieldId::LevelsPassed, 12},
          {FieldId::Lives, 5},
          {FieldId::Coins, 10},
          {FieldId::MarioType, 2},
          {FieldId::BonusGames, 7},
          {FieldId::Brightness, 15},
          {FieldId::SpareItem, 4},
          {FieldId::Yoshi, 6}},
         {{0x0F31, 3},
          {0x0F32, 0},
          {0x0F33, 9},
          {0x1F2E, 12},
          {0x1FD5, 12},
          {0x0DBE, 5},
          {0x0DB4, 5},
          {0x0DBF, 10},
          {0x0DB6, 10},
          {0x0019, 2},
          {0x0DB8, 2},
          {0x0F48, 7},
          {0x0DAE, 15},
          {0x0DC2, 4},
          {0x0DBC, 4},
          {0x0DBA, 6},
          {0x0DC1, 6},
          {0x13C7, 6}}},
        {"255 is written, 256 is not", {{FieldId::Lives, 255}, {FieldId::Coins, 256}}, {{0x0DBE, 255}, {0x0DB4, 255}}},
        {"a negative value as its low byte",
         {{FieldId::Lives, -1}, {FieldId::Coins, -256}, {FieldId::BonusGames, -255}},
         {{0x0DBE, 255}, {0x0DB4, 255}, {0x0DBF, 0}, {0x0DB6, 0}, {0x0F48, 1}}},
        {"above 255 writes neither the field nor its copy",
         {{FieldId::MarioType, 1000}, {FieldId::SpareItem, 257}},
         {}},
        {"no value keeps the stored byte and its copy",
         {{FieldId::MarioType, std::nullopt}, {FieldId::SpareItem, std::nullopt}, {FieldId::Yoshi, 8}},
         {{0x0DBA, 8}, {0x0DC1, 8}, {0x13C7, 8}}},
        {"a field left out writes nothing", {}, {}},
    };
    for (const WritesCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FieldWrites(c.values, Moment{0, Place::Level}), c.expected);
    }
}

// ---------------------------------------------------------------- files

// The field bytes the sample states are built with: made in a level
// (TestRam's game mode $34, turn $D3: Mario's), with a red Yoshi along.
const std::map<std::uint32_t, std::uint8_t> Stored{{0x0F31, 2},  {0x0F32, 9}, {0x0F33, 5},  {0x1F2E, 11}, {0x0DBE, 4},
                                                   {0x0DBF, 33}, {0x0019, 3}, {0x0DB8, 3},  {0x0F48, 8},  {0x0DAE, 13},
                                                   {0x0DBC, 5},  {0x0DC2, 5}, {0x0DBA, 10}, {0x0DC1, 1},  {0x13C7, 10}};
const FieldBytes StoredFields{{FieldId::TimeHundreds, 2},  {FieldId::TimeTens, 9},   {FieldId::TimeUnits, 5},
                              {FieldId::LevelsPassed, 11}, {FieldId::Lives, 4},      {FieldId::Coins, 33},
                              {FieldId::MarioType, 3},     {FieldId::BonusGames, 8}, {FieldId::Brightness, 13},
                              {FieldId::SpareItem, 5},     {FieldId::Yoshi, 10}};

// A byte of the RAM no field uses, that an emulator's later save changes.
constexpr std::uint32_t Elsewhere = 0x0102;

Bytes Ram(const std::map<std::uint32_t, std::uint8_t>& changes = {})
{
    Bytes ram = FormatBuilders::TestRam(3);
    for (const auto& [address, value] : Stored)
        ram[address] = value;
    for (const auto& [address, value] : changes)
        ram[address] = value;
    return ram;
}

// The values of a save that changes lives to 7 and coins to 50 (the window
// passes only the fields the user changed).
FieldValues Edited()
{
    return {{FieldId::Lives, 7}, {FieldId::Coins, 50}};
}

// What the file decodes to when its RAM is ram.
Bytes Holding(const Sample& sample, const Bytes& ram)
{
    return sample.decode(sample.build(ram));
}

class EverySample : public ::testing::TestWithParam<Sample> {};

std::string SampleName(const ::testing::TestParamInfo<Sample>& info)
{
    return Samples::TestName(info.param);
}

TEST_P(EverySample, ReadsEveryField)
{
    SampleFile file(GetParam(), Ram());
    CommandFile state(file.path(), CommandFile::Access::Read);
    EXPECT_EQ(ReadFields(state), StoredFields);
}

TEST_P(EverySample, SavesWithoutAskingWhenNothingChangedMeanwhile)
{
    SampleFile file(GetParam(), Ram());
    FieldBytes loaded = StoredFields;
    int asked = 0;
    {
        CommandFile state(file.path(), CommandFile::Access::ReadWrite);
        EXPECT_EQ(SaveFields(state, Edited(), loaded, [&] { return ++asked, true; }), SaveOutcome::Written);
    }
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(file.decoded(), Holding(GetParam(), Ram({{0x0DBE, 7}, {0x0DB4, 7}, {0x0DBF, 50}, {0x0DB6, 50}})));
    FieldBytes expected = StoredFields;
    expected[FieldId::Lives] = 7;
    expected[FieldId::Coins] = 50;
    EXPECT_EQ(loaded, expected);
}

// Another program changed the lives since they were loaded: "no" keeps its
// file as it is and its values become the loaded ones.
TEST_P(EverySample, AnotherProgramsChangeIsKeptWhenTheAnswerIsNo)
{
    SampleFile file(GetParam(), Ram());
    FieldBytes loaded = StoredFields;
    file.Rewrite(Ram({{0x0DBE, 9}}));
    const Bytes theirs = file.bytes();
    int asked = 0;
    {
        CommandFile state(file.path(), CommandFile::Access::ReadWrite);
        EXPECT_EQ(SaveFields(state, Edited(), loaded, [&] { return ++asked, false; }), SaveOutcome::KeptNewer);
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(file.bytes(), theirs);
    EXPECT_EQ(loaded.at(FieldId::Lives), 9);
    EXPECT_EQ(loaded.at(FieldId::Coins), 33);
}

// The emulator saves into the slot again while the question is open: the
// file is read afresh before the second comparison, so that the newer
// coins are asked about too, and "yes" writes the values into the
// emulator's newest save (its other bytes kept), never into a stale copy.
TEST_P(EverySample, AFileRewrittenWhileTheQuestionIsOpenIsReadAgain)
{
    SampleFile file(GetParam(), Ram());
    FieldBytes loaded = StoredFields;
    file.Rewrite(Ram({{0x0DBE, 9}}));
    int asked = 0;
    {
        CommandFile state(file.path(), CommandFile::Access::ReadWrite);
        const auto ask = [&] {
            if (++asked == 1)
                file.Rewrite(Ram({{0x0DBE, 9}, {0x0DBF, 60}, {Elsewhere, 0x5A}}));
            return true;
        };
        EXPECT_EQ(SaveFields(state, Edited(), loaded, ask), SaveOutcome::Written);
    }
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(file.decoded(),
              Holding(GetParam(), Ram({{0x0DBE, 7}, {0x0DB4, 7}, {0x0DBF, 50}, {0x0DB6, 50}, {Elsewhere, 0x5A}})));
}

#ifndef _WIN32

// Opened through a symbolic link: the save reaches the file the link leads
// to, and the link stays a link to it; nothing is left beside them.
TEST_P(EverySample, ASaveThroughALinkReachesItsTargetAndKeepsTheLink)
{
    SampleFile file(GetParam(), Ram());
    const fs::path link = file.folder() / "current";
    fs::create_symlink(file.path(), link);
    FieldBytes loaded = StoredFields;
    {
        CommandFile state(link, CommandFile::Access::ReadWrite);
        EXPECT_EQ(SaveFields(state, Edited(), loaded, [] { return true; }), SaveOutcome::Written);
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), file.path());
    EXPECT_EQ(file.decoded(), Holding(GetParam(), Ram({{0x0DBE, 7}, {0x0DB4, 7}, {0x0DBF, 50}, {0x0DB6, 50}})));
    // The folder's names in byte order ("Slot 1.bst" comes before "current").
    std::vector<std::string> names{"current", GetParam().fileName};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(file.entries(), names);
}

#endif

INSTANTIATE_TEST_SUITE_P(Containers, EverySample, ::testing::ValuesIn(Samples::All()), SampleName);

}  // namespace
