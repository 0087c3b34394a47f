// Which copy of each value the editor shows and which copies a changed value
// is written to: every field, in a state made on the map and one made in a
// level, in Mario's turn and in Luigi's. Pure rules over a RAM in memory.

#include "state/GameCopies.h"
#include "state/FieldTransfer.h"
#include "state/StreamErrors.h"
#include "tests/support/SampleStates.h"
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
// As MomentOf makes them from a map state (mode $0E) and a running level
// (mode $14), Mario not on Yoshi.
const MomentCase Moments[] = {{"map, Mario", {0, Place::Map, true, false}},
                              {"map, Luigi", {1, Place::Map, true, false}},
                              {"level, Mario", {0, Place::Level, false, false}},
                              {"level, Luigi", {1, Place::Level, false, false}}};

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
// keeps for the player whose turn it is; the time nowhere on the map, where
// the level's header replaces it.
TEST(GameCopies, WritesEveryCopyOfTheCurrentPlayer)
{
    struct Row {
        FieldId id;
        std::uint8_t value;
        const char* writes[4];  // " address=value" each, in the order written
    };
    const Row rows[] = {
        {FieldId::TimeHundreds, 4, {"", "", " 0F31=04", " 0F31=04"}},
        {FieldId::TimeTens, 5, {"", "", " 0F32=05", " 0F32=05"}},
        {FieldId::TimeUnits, 6, {"", "", " 0F33=06", " 0F33=06"}},
        {FieldId::LevelsPassed, 0x60, {" 1F2E=60 1FD5=60", " 1F2E=60 1FD5=60", " 1F2E=60 1FD5=60", " 1F2E=60 1FD5=60"}},
        {FieldId::Lives, 0x62, {" 0DBE=62 0DB4=62", " 0DBE=62 0DB5=62", " 0DBE=62 0DB4=62", " 0DBE=62 0DB5=62"}},
        {FieldId::Coins, 0x2A, {" 0DBF=2A 0DB6=2A", " 0DBF=2A 0DB7=2A", " 0DBF=2A 0DB6=2A", " 0DBF=2A 0DB7=2A"}},
        {FieldId::MarioType, 3, {" 0019=03 0DB8=03", " 0019=03 0DB9=03", " 0019=03 0DB8=03", " 0019=03 0DB9=03"}},
        {FieldId::BonusGames, 0x33, {" 0F48=33", " 0F49=33", " 0F48=33", " 0F49=33"}},
        {FieldId::Brightness, 7, {" 0DAE=07", " 0DAE=07", " 0DAE=07", " 0DAE=07"}},
        {FieldId::SpareItem, 5, {" 0DC2=05 0DBC=05", " 0DC2=05 0DBD=05", " 0DC2=05 0DBC=05", " 0DC2=05 0DBD=05"}},
        {FieldId::Yoshi,
         0x0A,
         {" 0DBA=0A 0DC1=0A 13C7=0A", " 0DBB=0A 0DC1=0A 13C7=0A", " 0DBA=0A 0DC1=0A 13C7=0A",
          " 0DBB=0A 0DC1=0A 13C7=0A"}},
        {FieldId::Yoshi,
         0,
         {" 0DBA=00 0DC1=00 13C7=00", " 0DBB=00 0DC1=00 13C7=00", " 0DBA=00 0DC1=00 13C7=00",
          " 0DBB=00 0DC1=00 13C7=00"}},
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

// A state cut short after the time (the fields before it are shown as far
// as they go): the moment still comes from the mode and the turn, its rooms
// count as 0 and Mario on no Yoshi; a read error before them is the
// caller's.
TEST(GameCopies, AStateCutShortAfterTheFieldsStillHasItsMoment)
{
    const auto cut = [](std::map<std::uint32_t, std::uint8_t> bytes) -> SaveState::RamReader {
        return [bytes](std::uint32_t address) -> std::uint8_t {
            if (address > 0x0F33)
                throw EReadError("Stream read error");
            return bytes.at(address);
        };
    };
    const struct {
        std::uint8_t mode, turn;
        Moment expected;
    } cases[] = {{0x0E, 1, {1, Place::Map, true, false}},
                 {0x10, 0, {0, Place::Level, true, false}},
                 {0x14, 1, {1, Place::Level, false, false}}};
    for (const auto& c : cases) {
        const Moment moment = SaveState::MomentOf(cut({{0x0100, c.mode}, {0x0DB3, c.turn}}));
        EXPECT_EQ(moment.player, c.expected.player) << int(c.mode);
        EXPECT_EQ(moment.place, c.expected.place) << int(c.mode);
        EXPECT_EQ(moment.timeSetByLevel, c.expected.timeSetByLevel) << int(c.mode);
        EXPECT_FALSE(moment.ridingYoshi) << int(c.mode);
        EXPECT_TRUE(moment.riddenYoshi.empty()) << int(c.mode);
    }
    EXPECT_THROW(SaveState::MomentOf(cut({{0x0100, 0x14}})), std::out_of_range) << "the turn unread";
}

// The game modes, as " 0F 10" (two hex digits each), for which the check
// holds.
template <typename Check> std::string ModesWhere(Check check)
{
    std::string modes;
    char item[8];
    for (int mode = 0; mode < 256; ++mode)
        if (check(static_cast<std::uint8_t>(mode))) {
            std::snprintf(item, sizeof item, " %02X", mode);
            modes += item;
        }
    return modes;
}

const FieldId TimeFields[] = {FieldId::TimeHundreds, FieldId::TimeTens, FieldId::TimeUnits};
const FieldId OtherFields[] = {FieldId::LevelsPassed, FieldId::Lives,      FieldId::Coins,     FieldId::MarioType,
                               FieldId::BonusGames,   FieldId::Brightness, FieldId::SpareItem, FieldId::Yoshi};

// The time counts only in a level (preparing it, fading in, running) and
// while another room of it loads (rooms counted, $141A non-zero); in every
// other mode the next start of a level from the map sets it from the
// level's header. Every game mode, each time digit; the other fields are
// never blocked for it.
TEST(GameCopies, TheTimeCountsOnlyInALevelAndWhileItsRoomsLoad)
{
    const std::pair<std::uint8_t, const char*> rooms[] = {{0, " 12 13 14"}, {3, " 0F 10 11 12 13 14"}};
    for (const auto& [count, counting] : rooms)
        for (const FieldId id : TimeFields) {
            SCOPED_TRACE(std::string(SaveState::FieldOf(id).name) + ", rooms " + std::to_string(count));
            const auto blocked = [id, count = count](std::uint8_t mode) {
                return SaveState::BlockedNow(id, Ram({{0x0100, mode}, {0x141A, count}, {0x187A, 0}}));
            };
            EXPECT_EQ(ModesWhere([&](std::uint8_t mode) { return blocked(mode) == SaveState::Blocked::None; }),
                      counting);
            EXPECT_EQ(ModesWhere([&](std::uint8_t mode) {
                          return blocked(mode) != SaveState::Blocked::None &&
                                 blocked(mode) != SaveState::Blocked::TimeSetByLevel;
                      }),
                      "");
        }
    for (const FieldId id : OtherFields)
        EXPECT_EQ(ModesWhere([id](std::uint8_t mode) {
                      return SaveState::BlockedNow(id, Ram({{0x0100, mode}, {0x141A, 0}, {0x187A, 0}})) !=
                             SaveState::Blocked::None;
                  }),
                  "")
            << SaveState::FieldOf(id).name;
}

// "No Yoshi" is blocked while Mario rides him ($187A non-zero) from the
// fade to a level to the level itself: the riding code, or the level's load
// that puts him under Mario, brings him back. Elsewhere (the fade to the
// map, before the store-back) it takes effect; a colour always does.
TEST(GameCopies, NoYoshiIsBlockedWhileMarioRidesHim)
{
    for (const std::uint8_t riding : {1, 2, 0x0A}) {
        SCOPED_TRACE("riding " + std::to_string(riding));
        EXPECT_EQ(ModesWhere([riding](std::uint8_t mode) {
                      return SaveState::BlockedNow(FieldId::Yoshi, Ram({{0x0100, mode}, {0x187A, riding}})) ==
                             SaveState::Blocked::YoshiRidden;
                  }),
                  " 0F 10 11 12 13 14");
        for (const std::uint8_t mode : {0x0F, 0x14}) {
            const Moment moment = SaveState::MomentOf(Ram({{0x0100, mode}, {0x187A, riding}}));
            EXPECT_EQ(SaveState::BlockedByte(FieldId::Yoshi, 0, moment), SaveState::Blocked::YoshiRidden);
            for (const std::uint8_t colour : {4, 6, 8, 10})
                EXPECT_EQ(SaveState::BlockedByte(FieldId::Yoshi, colour, moment), SaveState::Blocked::None)
                    << int(colour);
            EXPECT_EQ(Describe(SaveState::FieldWrites(FieldId::Yoshi, 0, moment)), "") << "mode " << int(mode);
        }
    }
    EXPECT_EQ(ModesWhere([](std::uint8_t mode) {
                  return SaveState::BlockedNow(FieldId::Yoshi, Ram({{0x0100, mode}, {0x187A, 0}})) !=
                         SaveState::Blocked::None;
              }),
              "");
}

// A RAM in a running level, Mario on Yoshi, with sprites that look like
// the ridden Yoshi but are not: slot 1 a Yoshi not ridden, slot 2 a ridden
// Yoshi that does not run (status $09), slot 3 another sprite marked
// ridden. The ridden Yoshi in slot `ridden`, his attribute byte $37
// (priority 3, palette 3, page 1).
std::map<std::uint32_t, std::uint8_t> RidingRam(std::uint32_t ridden, std::uint8_t mode = 0x14)
{
    std::map<std::uint32_t, std::uint8_t> bytes{{0x0100, mode}, {0x0DB3, 1}, {0x187A, 1}, {0x0DC1, 1}, {0x13C7, 0x37}};
    for (std::uint32_t slot = 0; slot < 12; ++slot) {
        bytes[0x009E + slot] = 0x00;
        bytes[0x14C8 + slot] = 0x00;
        bytes[0x00C2 + slot] = 0x00;
        bytes[0x15F6 + slot] = 0x37;
    }
    bytes[0x009E + 1] = 0x35, bytes[0x14C8 + 1] = 0x08, bytes[0x00C2 + 1] = 0x00;
    bytes[0x009E + 2] = 0x35, bytes[0x14C8 + 2] = 0x09, bytes[0x00C2 + 2] = 0x01;
    bytes[0x009E + 3] = 0x36, bytes[0x14C8 + 3] = 0x08, bytes[0x00C2 + 3] = 0x01;
    bytes[0x009E + ridden] = 0x35, bytes[0x14C8 + ridden] = 0x08, bytes[0x00C2 + ridden] = 0x01;
    return bytes;
}

// A colour chosen while Mario rides Yoshi also goes into the palette bits
// (1-3) of the ridden sprite's attribute byte, its other bits kept: the
// riding code takes $13C7 from there every frame. In the first, a middle
// and the last slot; every colour.
TEST(GameCopies, AColourGoesIntoTheRiddenYoshisAttributeByte)
{
    const std::pair<std::uint8_t, const char*> colours[] = {{4, "=35"}, {6, "=37"}, {8, "=39"}, {10, "=3B"}};
    const std::pair<std::uint32_t, const char*> slots[] = {{0, " 15F6"}, {6, " 15FC"}, {11, " 1601"}};
    for (const auto& [slot, attribute] : slots)
        for (const auto& [colour, value] : colours) {
            char head[32];
            std::snprintf(head, sizeof head, " 0DBB=%02X 0DC1=%02X 13C7=%02X", colour, colour, colour);
            EXPECT_EQ(
                Describe(SaveState::FieldWrites(FieldId::Yoshi, colour, SaveState::MomentOf(Ram(RidingRam(slot))))),
                std::string(head) + attribute + value)
                << "slot " << slot << ", colour " << int(colour);
        }
    // Not riding: the sprite is left alone. Riding on the fade to the map:
    // "none" takes effect (the map's store-back takes it), and the sprite
    // keeps its palette; a colour goes into it.
    auto bytes = RidingRam(6);
    bytes[0x187A] = 0;
    EXPECT_EQ(Describe(SaveState::FieldWrites(FieldId::Yoshi, 8, SaveState::MomentOf(Ram(bytes)))),
              " 0DBB=08 0DC1=08 13C7=08");
    EXPECT_EQ(Describe(SaveState::FieldWrites(FieldId::Yoshi, 0, SaveState::MomentOf(Ram(RidingRam(6, 0x0B))))),
              " 0DBB=00 0DC1=00 13C7=00");
    EXPECT_EQ(Describe(SaveState::FieldWrites(FieldId::Yoshi, 8, SaveState::MomentOf(Ram(RidingRam(6, 0x0B))))),
              " 0DBB=08 0DC1=08 13C7=08 15FC=39");
}

// A work RAM whose every byte is its own: the low byte of 7 times the
// address plus 3.
std::uint8_t Own(std::uint32_t address)
{
    return static_cast<std::uint8_t>(address * 7 + 3);
}

SaveState::RamReader OwnRam(std::uint8_t mode, std::uint8_t turn)
{
    return [mode, turn](std::uint32_t address) -> std::uint8_t {
        if (address == 0x0100)
            return mode;
        if (address == 0x0DB3)
            return turn;
        return Own(address);
    };
}

// The game's save asked for in a map state: the live progress $1EA2-$1F2E
// into its image $1F49-$1FD5 byte by byte, the current player's place on
// the map in the image also as the other player's (submap $1FB8, animation
// $1FBA, position $1FBE, its pointers $1FC6; Mario's first), then 7 into
// $1B87. Any other game mode: nothing.
TEST(GameCopies, TheGamesSaveCopiesTheProgressIntoTheImageOnlyOnTheMap)
{
    EXPECT_EQ(ModesWhere([](std::uint8_t mode) { return SaveState::SaveGameWrites(OwnRam(mode, 0)).has_value(); }),
              " 0D 0E");
    // Where each image byte comes from when it is not the live byte $A7
    // below it.
    const std::map<std::uint32_t, std::uint32_t> mario{
        {0x1FB9, 0x1F11}, {0x1FBC, 0x1F13}, {0x1FBD, 0x1F14}, {0x1FC2, 0x1F17}, {0x1FC3, 0x1F18}, {0x1FC4, 0x1F19},
        {0x1FC5, 0x1F1A}, {0x1FCA, 0x1F1F}, {0x1FCB, 0x1F20}, {0x1FCC, 0x1F21}, {0x1FCD, 0x1F22}};
    const std::map<std::uint32_t, std::uint32_t> luigi{
        {0x1FB8, 0x1F12}, {0x1FBA, 0x1F15}, {0x1FBB, 0x1F16}, {0x1FBE, 0x1F1B}, {0x1FBF, 0x1F1C}, {0x1FC0, 0x1F1D},
        {0x1FC1, 0x1F1E}, {0x1FC6, 0x1F23}, {0x1FC7, 0x1F24}, {0x1FC8, 0x1F25}, {0x1FC9, 0x1F26}};
    const struct {
        const char* name;
        std::uint8_t mode, turn;
        const std::map<std::uint32_t, std::uint32_t>& from;
    } cases[] = {{"map, Mario", 0x0E, 0, mario}, {"map, Luigi", 0x0E, 1, luigi}, {"fading in, Luigi", 0x0D, 1, luigi}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SaveState::RamWrite> expected;
        for (std::uint32_t image = 0x1F49; image <= 0x1FD5; ++image) {
            const auto other = c.from.find(image);
            expected.push_back({image, Own(other == c.from.end() ? image - 0xA7 : other->second)});
        }
        expected.push_back({0x1B87, 7});
        const auto writes = SaveState::SaveGameWrites(OwnRam(c.mode, c.turn));
        ASSERT_TRUE(writes.has_value());
        EXPECT_EQ(Describe(*writes), Describe(expected));
    }
}

}  // namespace
