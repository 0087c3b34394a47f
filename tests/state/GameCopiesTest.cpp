// Which copy of each value the editor shows and which copies a changed value
// is written to: every field, in a state made on the map and one made in a
// level, in Mario's turn and in Luigi's. Pure rules over a RAM in memory.

#include "state/GameCopies.h"
#include "state/FieldTransfer.h"
#include "tests/support/StateFile.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using SaveState::FieldId;
using SaveState::Moment;
using SaveState::Place;

// Game modes as the game numbers them: $0D fading in to the map, $0E the
// map; the rest use the live bytes next.
TEST(GameCopies, OnlyTheMapsModesUseThePlayersCopiesNext)
{
    const std::pair<int, Place> modes[] = {{0x00, Place::Level}, {0x07, Place::Level}, {0x0B, Place::Level},
                                           {0x0C, Place::Level}, {0x0D, Place::Map},   {0x0E, Place::Map},
                                           {0x0F, Place::Level}, {0x11, Place::Level}, {0x14, Place::Level},
                                           {0x16, Place::Level}, {0x29, Place::Level}, {0xFF, Place::Level}};
    for (const auto& [mode, place] : modes)
        EXPECT_EQ(SaveState::PlaceOf(static_cast<std::uint8_t>(mode)), place) << "mode " << mode;
    const std::pair<int, int> turns[] = {{0, 0}, {1, 1}, {2, 0}, {0x6D, 0}, {0xFF, 0}};
    for (const auto& [turn, player] : turns)
        EXPECT_EQ(SaveState::PlayerOf(static_cast<std::uint8_t>(turn)), player) << "turn " << turn;
}

// A RAM in which every byte the rules may read holds a value of its own.
SaveState::RamReader Ram(std::map<std::uint32_t, std::uint8_t> bytes)
{
    return [bytes](std::uint32_t address) -> std::uint8_t {
        const auto found = bytes.find(address);
        return found == bytes.end() ? 0xEE : found->second;
    };
}

const std::map<std::uint32_t, std::uint8_t> Distinct{
    {0x0F31, 1},    {0x0F32, 2},    {0x0F33, 3},    {0x1F2E, 0x10}, {0x1FD5, 0x11}, {0x0DBE, 0x20},
    {0x0DB4, 0x21}, {0x0DB5, 0x22}, {0x0DBF, 0x30}, {0x0DB6, 0x31}, {0x0DB7, 0x32}, {0x0019, 0x40},
    {0x0DB8, 0x41}, {0x0DB9, 0x42}, {0x0F48, 0x50}, {0x0F49, 0x51}, {0x0DAE, 0x60}, {0x0DC2, 0x70},
    {0x0DBC, 0x71}, {0x0DBD, 0x72}, {0x13C7, 0x08}, {0x0DBA, 0x06}, {0x0DBB, 0x0A}, {0x0DC1, 0x01}};

struct MomentCase {
    const char* name;
    Moment moment;
};
const MomentCase Moments[] = {{"map, Mario", {0, Place::Map}},
                              {"map, Luigi", {1, Place::Map}},
                              {"level, Mario", {0, Place::Level}},
                              {"level, Luigi", {1, Place::Level}}};

// The byte shown for each field, by moment (the columns of Moments).
TEST(GameCopies, ShowsTheCopyTheGameUsesNext)
{
    struct Row {
        FieldId id;
        const char* name;
        int shown[4];
    };
    const Row rows[] = {
        {FieldId::TimeHundreds, "time hundreds", {1, 1, 1, 1}},
        {FieldId::TimeTens, "time tens", {2, 2, 2, 2}},
        {FieldId::TimeUnits, "time units", {3, 3, 3, 3}},
        {FieldId::LevelsPassed, "levels passed", {0x10, 0x10, 0x10, 0x10}},
        {FieldId::Lives, "lives", {0x21, 0x22, 0x20, 0x20}},
        {FieldId::Coins, "coins", {0x31, 0x32, 0x30, 0x30}},
        {FieldId::MarioType, "Mario type", {0x41, 0x42, 0x40, 0x40}},
        {FieldId::BonusGames, "bonus games", {0x50, 0x51, 0x50, 0x51}},
        {FieldId::Brightness, "brightness", {0x60, 0x60, 0x60, 0x60}},
        {FieldId::SpareItem, "spare item", {0x71, 0x72, 0x70, 0x70}},
        {FieldId::Yoshi, "Yoshi", {0x06, 0x0A, 0x08, 0x08}},
    };
    const SaveState::RamReader ram = Ram(Distinct);
    for (const Row& row : rows)
        for (std::size_t m = 0; m < std::size(Moments); ++m)
            EXPECT_EQ(SaveState::ShownByte(row.id, ram, Moments[m].moment), row.shown[m])
                << row.name << ", " << Moments[m].name;
}

// In a level a Yoshi who does not come along ($0DC1 = 0) shows as none,
// whatever his palette byte holds; on the map only the player's copy counts.
TEST(GameCopies, YoshiInALevelIsNoneUnlessHeComesAlong)
{
    auto bytes = Distinct;
    bytes[0x0DC1] = 0;
    EXPECT_EQ(SaveState::ShownByte(FieldId::Yoshi, Ram(bytes), {0, Place::Level}), 0);
    EXPECT_EQ(SaveState::ShownByte(FieldId::Yoshi, Ram(bytes), {1, Place::Level}), 0);
    EXPECT_EQ(SaveState::ShownByte(FieldId::Yoshi, Ram(bytes), {0, Place::Map}), 0x06);
    EXPECT_EQ(SaveState::ShownByte(FieldId::Yoshi, Ram(bytes), {1, Place::Map}), 0x0A);
}

std::string Describe(const std::vector<SaveState::RamWrite>& writes)
{
    std::string text;
    char item[16];
    for (const SaveState::RamWrite& write : writes) {
        std::snprintf(item, sizeof item, " %04X=%02X", static_cast<unsigned>(write.address), write.value);
        text += item;
    }
    return text;
}

// The bytes a changed value is written to, by moment: every copy the game
// keeps for the player whose turn it is.
TEST(GameCopies, WritesEveryCopyOfTheCurrentPlayer)
{
    struct Row {
        FieldId id;
        std::uint8_t value;
        const char* writes[4];  // " address=value" each, in the order written
    };
    const Row rows[] = {
        {FieldId::TimeHundreds, 4, {" 0F31=04", " 0F31=04", " 0F31=04", " 0F31=04"}},
        {FieldId::TimeTens, 5, {" 0F32=05", " 0F32=05", " 0F32=05", " 0F32=05"}},
        {FieldId::TimeUnits, 6, {" 0F33=06", " 0F33=06", " 0F33=06", " 0F33=06"}},
        {FieldId::LevelsPassed, 0x60, {" 1F2E=60 1FD5=60", " 1F2E=60 1FD5=60", " 1F2E=60 1FD5=60", " 1F2E=60 1FD5=60"}},
        {FieldId::Lives, 0x62, {" 0DBE=62 0DB4=62", " 0DBE=62 0DB5=62", " 0DBE=62 0DB4=62", " 0DBE=62 0DB5=62"}},
        {FieldId::Coins, 0x2A, {" 0DBF=2A 0DB6=2A", " 0DBF=2A 0DB7=2A", " 0DBF=2A 0DB6=2A", " 0DBF=2A 0DB7=2A"}},
        {FieldId::MarioType, 3, {" 0019=03 0DB8=03", " 0019=03 0DB9=03", " 0019=03 0DB8=03", " 0019=03 0DB9=03"}},
        {FieldId::BonusGames, 0x33, {" 0F48=33", " 0F49=33", " 0F48=33", " 0F49=33"}},
        {FieldId::Brightness, 7, {" 0DAE=07", " 0DAE=07", " 0DAE=07", " 0DAE=07"}},
        {FieldId::SpareItem, 5, {" 0DC2=05 0DBC=05", " 0DC2=05 0DBD=05", " 0DC2=05 0DBC=05", " 0DC2=05 0DBD=05"}},
        {FieldId::Yoshi,
         0x0A,
         {" 0DBA=0A 0DC1=0A 13C7=0A", " 0DBB=0A 0DC1=0A 13C7=0A", " 0DC1=0A 13C7=0A", " 0DC1=0A 13C7=0A"}},
        {FieldId::Yoshi,
         0,
         {" 0DBA=00 0DC1=00 13C7=00", " 0DBB=00 0DC1=00 13C7=00", " 0DC1=00 13C7=00", " 0DC1=00 13C7=00"}},
    };
    for (const Row& row : rows)
        for (std::size_t m = 0; m < std::size(Moments); ++m)
            EXPECT_EQ(Describe(SaveState::FieldWrites(row.id, row.value, Moments[m].moment)), row.writes[m])
                << SaveState::FieldOf(row.id).name << ", " << Moments[m].name;
}

// The four block commands write the live flag and its progress image copy;
// the save dialog request has no copy.
TEST(GameCopies, BlockFlagsAlsoGoIntoTheProgressImage)
{
    const std::pair<SaveState::FlagId, const char*> flags[] = {{SaveState::FlagId::GreenBlocks, " 1F27=01 1FCE=01"},
                                                               {SaveState::FlagId::YellowBlocks, " 1F28=01 1FCF=01"},
                                                               {SaveState::FlagId::BlueBlocks, " 1F29=01 1FD0=01"},
                                                               {SaveState::FlagId::RedBlocks, " 1F2A=01 1FD1=01"},
                                                               {SaveState::FlagId::SaveDialog, " 1B87=07"}};
    for (const auto& [id, writes] : flags)
        EXPECT_EQ(Describe(SaveState::FlagWrites(id)), writes) << SaveState::FlagOf(id).name;
}

TEST(GameCopies, TheMomentComesFromTheGameModeAndTheTurn)
{
    const struct {
        std::uint8_t mode;
        std::uint8_t turn;
        int player;
        Place place;
    } cases[] = {
        {0x0E, 1, 1, Place::Map}, {0x0D, 0, 0, Place::Map}, {0x14, 1, 1, Place::Level}, {0x0B, 0, 0, Place::Level}};
    for (const auto& c : cases) {
        const Moment moment = SaveState::MomentOf(Ram({{0x0100, c.mode}, {0x0DB3, c.turn}}));
        EXPECT_EQ(moment.player, c.player) << int(c.mode) << "/" << int(c.turn);
        EXPECT_EQ(moment.place, c.place) << int(c.mode) << "/" << int(c.turn);
    }
}

}  // namespace
