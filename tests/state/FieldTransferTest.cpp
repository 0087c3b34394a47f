// The editor's values to and from a state without the window: the bytes a
// set of values writes and the fields read from every container (the save
// that uses them is the open document's, tests/state/OpenStateTest.cpp).
// Standard C++ and GoogleTest; also built for Windows.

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
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in RamWrite's own
// namespace. std::hex stays set on the stream, hence the std::dec before the value, and int{}
// prints a number where a byte type would print a character: address 0x0DBE with 255 comes out as
// {0xdbe, 255}.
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
    // Order counts: vectors compare element by element, so an address and its copy have to stand
    // in the order FieldWrites gives them.
    std::vector<RamWrite> expected;
};

TEST(FieldWrites, EachValueGoesToEveryAddressOfItsFieldUnderTheLowByteRule)
{
    // The low byte of a negative value is what remains modulo 256: -1 gives 255, -256 gives 0 and
    // -255 gives 1. The upper side does not wrap: 256 is dropped instead of becoming 0, so its row
    // expects no write for Coins.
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
// Yoshi is stored as 10 at 0x0DBA and 0x13C7 but as 1 at 0x0DC1, so expecting 10 also shows that
// the value is not taken from 0x0DC1. A changed byte in Stored has to be changed here too.
const FieldBytes StoredFields{{FieldId::TimeHundreds, 2},  {FieldId::TimeTens, 9},   {FieldId::TimeUnits, 5},
                              {FieldId::LevelsPassed, 11}, {FieldId::Lives, 4},      {FieldId::Coins, 33},
                              {FieldId::MarioType, 3},     {FieldId::BonusGames, 8}, {FieldId::Brightness, 13},
                              {FieldId::SpareItem, 5},     {FieldId::Yoshi, 10}};

// Layers three sources, the later ones winning: TestRam's content, then Stored, then the caller's
// changes. The addresses index the buffer without a bounds check, so they must lie inside the RAM
// that TestRam returns.
Bytes Ram(const std::map<std::uint32_t, std::uint8_t>& changes = {})
{
    Bytes ram = FormatBuilders::TestRam(3);
    for (const auto& [address, value] : Stored)
        ram[address] = value;
    for (const auto& [address, value] : changes)
        ram[address] = value;
    return ram;
}

class EverySample : public ::testing::TestWithParam<Sample> {};

// GoogleTest accepts letters, digits and underscores in a parameter's name and needs it unique
// within the suite, so two samples must not get the same name from TestName.
std::string SampleName(const ::testing::TestParamInfo<Sample>& info)
{
    return Samples::TestName(info.param);
}

TEST_P(EverySample, ReadsEveryField)
{
    // The order of these two locals matters: they are destroyed in reverse, so the CommandFile
    // goes before the SampleFile whose path it opened.
    SampleFile file(GetParam(), Ram());
    CommandFile state(file.path(), CommandFile::Access::Read);
    EXPECT_EQ(ReadFields(state), StoredFields);
}

INSTANTIATE_TEST_SUITE_P(Containers, EverySample, ::testing::ValuesIn(Samples::All()), SampleName);

}  // namespace
