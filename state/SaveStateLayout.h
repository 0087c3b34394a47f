#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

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

// Where the game keeps one value. Super Mario World holds most values more
// than once and copies them over each other at fixed moments (SMWDisX,
// bank_04 OWPU_EnterLevel, bank_00 GM0CLoadOverworld, CODE_048F87 and
// CopyFromSaveBuffer); an edit goes into every copy of the player whose turn
// it is, so that it survives each of those moments.
struct Field {
    FieldId id;
    std::string_view name;
    // The live byte, the one the game uses while a level loads and runs.
    // Where livePerPlayer, it is Mario's and Luigi's is the next byte.
    std::uint32_t address;
    bool livePerPlayer;
    // The copy kept per player on the map: Mario's at this address, Luigi's
    // at the next. Entering a level loads the live byte from it; every load
    // of the map stores the live byte back into it.
    std::optional<std::uint32_t> playerCopy;
    // The copy in the progress image ($1F49-$1FD5, the image of
    // $1EA2-$1F2E) that the game's own save writes into the battery RAM and
    // that a game over copies back over the live bytes.
    std::optional<std::uint32_t> progressCopy;
};

// The edited fields, in the order a save writes them.
inline constexpr std::array<Field, 11> Fields{{
    // Time: three bytes, one decimal digit each, most significant first.
    {FieldId::TimeHundreds, "time hundreds", 0x0F31, false, std::nullopt, std::nullopt},
    {FieldId::TimeTens, "time tens", 0x0F32, false, std::nullopt, std::nullopt},
    {FieldId::TimeUnits, "time units", 0x0F33, false, std::nullopt, std::nullopt},
    // Exits completed.
    {FieldId::LevelsPassed, "levels passed", 0x1F2E, false, std::nullopt, 0x1FD5},
    {FieldId::Lives, "lives", 0x0DBE, false, 0x0DB4, std::nullopt},
    {FieldId::Coins, "coins", 0x0DBF, false, 0x0DB6, std::nullopt},
    // Mario type code 0..3 (small, normal, cape, fire).
    {FieldId::MarioType, "Mario type", 0x0019, false, 0x0DB8, std::nullopt},
    // Bonus stars: one byte per player, no other copy.
    {FieldId::BonusGames, "bonus games", 0x0F48, true, std::nullopt, std::nullopt},
    {FieldId::Brightness, "brightness", 0x0DAE, false, std::nullopt, std::nullopt},  // 0..15
    // Spare item (the item box) code 0..6.
    {FieldId::SpareItem, "spare item", 0x0DC2, false, 0x0DBC, std::nullopt},
    // Yoshi colour code, translated by the Yoshi table below. The live byte
    // is his palette; whether he comes along is YoshiCarried (see
    // state/GameCopies.h for how the two are read and written).
    {FieldId::Yoshi, "Yoshi", 0x13C7, false, 0x0DBA, std::nullopt},
}};

// Non-zero: Yoshi comes along into the next level or room, in the colour of
// the Yoshi field's live byte.
inline constexpr std::uint32_t YoshiCarried = 0x0DC1;
// The game mode: which copy the game uses next depends on it.
inline constexpr std::uint32_t GameMode = 0x0100;
// Whose turn it is: 0 Mario, 1 Luigi.
inline constexpr std::uint32_t PlayerTurn = 0x0DB3;
// How many rooms of the level were entered since it started from the map
// (0 on the way from the map; every load of the map clears it).
inline constexpr std::uint32_t SublevelCount = 0x141A;
// Non-zero while Mario rides Yoshi (the riding code sets it every frame;
// picking a level on the map sets it from the player's Yoshi copy; every
// load of the map clears it).
inline constexpr std::uint32_t RidingYoshi = 0x187A;

// The sprite tables: one byte per slot, 12 slots. A Yoshi is sprite number
// $35; status $08 is a sprite that runs; C2 = 1 marks the Yoshi Mario
// rides; the attribute byte (YXPPCCCT) holds his palette in bits 1-3.
inline constexpr std::uint32_t SpriteNumbers = 0x009E;
inline constexpr std::uint32_t SpriteRidden = 0x00C2;
inline constexpr std::uint32_t SpriteStatuses = 0x14C8;
inline constexpr std::uint32_t SpriteAttributes = 0x15F6;
inline constexpr std::uint32_t SpriteSlots = 12;
inline constexpr std::uint8_t YoshiSprite = 0x35;
inline constexpr std::uint8_t SpriteRunning = 0x08;
inline constexpr std::uint8_t PaletteBits = 0x0E;

// The live progress ($1EA2-$1F2E: levels' tiles, events, the players' places
// on the map, the switch palaces, exits) and its image ($1F49-$1FD5), which
// the game's save writes into the battery RAM: 141 bytes each.
inline constexpr std::uint32_t Progress = 0x1EA2;
inline constexpr std::uint32_t ProgressImage = 0x1F49;
inline constexpr std::uint32_t ProgressSize = 141;
// Where the image holds each player's place on the map, Mario's first and
// Luigi's after it: the submap (1 byte each), the walking animation (2), the
// position (X and Y, 4), the position's pointers (4).
struct PlaceBytes {
    std::uint32_t address;
    std::uint32_t perPlayer;
};
inline constexpr std::array<PlaceBytes, 4> ImagePlaces{{{0x1FB8, 1}, {0x1FBA, 2}, {0x1FBE, 4}, {0x1FC6, 4}}};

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
    // Its copy in the progress image, written with the same value.
    std::optional<std::uint32_t> progressCopy;
};

// One-shot flags, written with a fixed value and never read. The four block
// flags (the switch palaces) lie in consecutive bytes: green, yellow, blue,
// red, and so do their copies in the progress image.
inline constexpr std::array<Flag, 5> Flags{{
    {FlagId::GreenBlocks, "green blocks", 0x1F27, 1, 0x1FCE},
    {FlagId::YellowBlocks, "yellow blocks", 0x1F28, 1, 0x1FCF},
    {FlagId::BlueBlocks, "blue blocks", 0x1F29, 1, 0x1FD0},
    {FlagId::RedBlocks, "red blocks", 0x1F2A, 1, 0x1FD1},
    {FlagId::SaveDialog, "save dialog", 0x1B87, 7, std::nullopt},
}};

constexpr const Flag& FlagOf(FlagId id)
{
    for (const Flag& flag : Flags)
        if (flag.id == id)
            return flag;
    return Flags[0];  // not reached
}

// Where a ZSNES state (a plain file) holds the work RAM: from 0xC13, as far
// as the file goes. The one-byte routines count their offsets in such a
// file.
inline constexpr std::size_t ZsnesRamOffset = 0xC13;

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
    const auto take = [&highest](std::uint32_t address) { highest = address > highest ? address : highest; };
    for (const Field& field : Fields) {
        // A per-player byte is Mario's; Luigi's follows it.
        take(field.address + (field.livePerPlayer ? 1 : 0));
        if (field.playerCopy)
            take(*field.playerCopy + 1);
        if (field.progressCopy)
            take(*field.progressCopy);
    }
    for (const Flag& flag : Flags) {
        take(flag.address);
        if (flag.progressCopy)
            take(*flag.progressCopy);
    }
    take(YoshiCarried);
    take(GameMode);
    take(PlayerTurn);
    take(SublevelCount);
    take(RidingYoshi);
    for (const std::uint32_t table : {SpriteNumbers, SpriteRidden, SpriteStatuses, SpriteAttributes})
        take(table + SpriteSlots - 1);
    take(Progress + ProgressSize - 1);
    take(ProgressImage + ProgressSize - 1);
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

// One byte to write: its work-RAM address and its value.
struct RamWrite {
    std::uint32_t address;
    std::uint8_t value;
    bool operator==(const RamWrite&) const = default;
};

// One work-RAM byte of a state (may throw, as the reading of a file does).
using RamReader = std::function<std::uint8_t(std::uint32_t address)>;

// Returned by the Yoshi table for a byte or index that it does not hold.
inline constexpr int NoEntry = -1;

// Yoshi table: stored byte 0, 4, 6, 8, 10 <-> list index 0..4
// (none, yellow, blue, red, green).
int YoshiIndexFromByte(int storedByte);  // NoEntry for any other byte
int YoshiByteFromIndex(int listIndex);  // NoEntry for any other index

}  // namespace SaveState
