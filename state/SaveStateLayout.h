#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "state/formats/Zsnes.h"

// Where Super Mario World keeps the values the editor changes: one table of
// work-RAM addresses ($7E:xxxx). Every state format places the work RAM
// somewhere in its file; ZSNES at 0xC13, so a ZSNES offset is 0xC13 plus the
// address.
namespace SaveState {

enum class FieldId {
    TimeHundreds,
    TimeTens,
    TimeUnits,
    LevelsPassed,
    Lives,
    Coins,
    MarioType,
    BonusGames,
    Brightness,
    SpareItem,
    Yoshi
};

// Where the game keeps one value. Every address named here is written with
// the same byte by a save.
struct Field {
    FieldId id;
    std::string_view name;
    // The live byte, the one the game uses while a level runs.
    std::uint32_t address;
    // A second copy the game keeps: written with the same value, never read.
    std::optional<std::uint32_t> copy;
    // The copy kept per player: Mario's at this address, Luigi's at the next.
    std::optional<std::uint32_t> playerCopy;
    // The copy in the progress image the game's own save writes.
    std::optional<std::uint32_t> progressCopy;
};

// The edited fields, in the order a save writes them.
inline constexpr std::array<Field, 11> Fields{{
    // Time: three bytes, one decimal digit each, most significant first.
    {FieldId::TimeHundreds, "time hundreds", 0x0F31, std::nullopt, std::nullopt, std::nullopt},
    {FieldId::TimeTens, "time tens", 0x0F32, std::nullopt, std::nullopt, std::nullopt},
    {FieldId::TimeUnits, "time units", 0x0F33, std::nullopt, std::nullopt, std::nullopt},
    {FieldId::LevelsPassed, "levels passed", 0x1F2E, std::nullopt, std::nullopt, std::nullopt},
    {FieldId::Lives, "lives", 0x0DBE, std::nullopt, std::nullopt, std::nullopt},
    {FieldId::Coins, "coins", 0x0DBF, std::nullopt, std::nullopt, std::nullopt},
    // Mario type code 0..3 (small, normal, cape, fire).
    {FieldId::MarioType, "Mario type", 0x0019, 0x0DB8, std::nullopt, std::nullopt},
    {FieldId::BonusGames, "bonus games", 0x0F48, std::nullopt, std::nullopt, std::nullopt},
    {FieldId::Brightness, "brightness", 0x0DAE, std::nullopt, std::nullopt, std::nullopt},  // 0..15
    // Spare item code 0..6.
    {FieldId::SpareItem, "spare item", 0x0DBC, 0x0DC2, std::nullopt, std::nullopt},
    // Yoshi colour code, translated by the Yoshi table below.
    {FieldId::Yoshi, "Yoshi", 0x0DBA, std::nullopt, std::nullopt, std::nullopt},
}};

constexpr const Field& FieldOf(FieldId id)
{
    for (const Field& field : Fields)
        if (field.id == id)
            return field;
    return Fields[0];  // not reached: every id has its row
}

enum class FlagId { GreenBlocks, YellowBlocks, BlueBlocks, RedBlocks, SaveDialog };

struct Flag {
    FlagId id;
    std::string_view name;
    std::uint32_t address;
    std::uint8_t value;
};

// One-shot flags, written with a fixed value and never read. The four block
// flags lie in consecutive bytes: green, yellow, blue, red.
inline constexpr std::array<Flag, 5> Flags{{
    {FlagId::GreenBlocks, "green blocks", 0x1F27, 1},
    {FlagId::YellowBlocks, "yellow blocks", 0x1F28, 1},
    {FlagId::BlueBlocks, "blue blocks", 0x1F29, 1},
    {FlagId::RedBlocks, "red blocks", 0x1F2A, 1},
    {FlagId::SaveDialog, "save dialog", 0x1B87, 7},
}};

constexpr const Flag& FlagOf(FlagId id)
{
    for (const Flag& flag : Flags)
        if (flag.id == id)
            return flag;
    return Flags[0];  // not reached
}

// A RAM address as an offset of a ZSNES state file (the offsets of the
// one-byte routines).
constexpr std::int32_t ZsnesOffset(std::uint32_t address)
{
    return static_cast<std::int32_t>(ZsnesRamOffset + address);
}

// The highest RAM address the editor reads or writes.
constexpr std::uint32_t HighestAddress()
{
    std::uint32_t highest = 0;
    for (const Field& field : Fields) {
        highest = field.address > highest ? field.address : highest;
        if (field.copy && *field.copy > highest)
            highest = *field.copy;
        // Luigi's copy is the byte after Mario's.
        if (field.playerCopy && *field.playerCopy + 1 > highest)
            highest = *field.playerCopy + 1;
        if (field.progressCopy && *field.progressCopy > highest)
            highest = *field.progressCopy;
    }
    for (const Flag& flag : Flags)
        highest = flag.address > highest ? flag.address : highest;
    return highest;
}

// Smallest ZSNES state that holds every byte the editor reads or writes.
inline constexpr std::uintmax_t MinimumSize = static_cast<std::uintmax_t>(ZsnesOffset(HighestAddress())) + 1;

// The byte a value is stored as: a value above 255 is not written
// (std::nullopt); any other is stored as its low byte (-1 as 255).
constexpr std::optional<std::uint8_t> StoredByte(std::int64_t value)
{
    if (value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(value & 0xFF);
}

// Returned by the Yoshi table for a byte or index that it does not hold.
inline constexpr int NoEntry = -1;

// Yoshi table: stored byte 0, 4, 6, 8, 10 <-> list index 0..4
// (none, yellow, blue, red, green).
int YoshiIndexFromByte(int storedByte);  // NoEntry for any other byte
int YoshiByteFromIndex(int listIndex);  // NoEntry for any other index

}  // namespace SaveState
