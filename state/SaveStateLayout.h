#pragma once

#include <cstdint>

// Where Super Mario World keeps the edited values in a ZSNES save state.
// Offsets count from the first byte of the state file.
namespace SaveState {

// Time: three bytes, one decimal digit each, most significant first.
inline constexpr std::int32_t TimeHundreds = 6980;  // 0x1B44
inline constexpr std::int32_t TimeTens = 6981;      // 0x1B45
inline constexpr std::int32_t TimeUnits = 6982;     // 0x1B46

inline constexpr std::int32_t LevelsPassed = 11073;  // 0x2B41
inline constexpr std::int32_t Lives = 6609;          // 0x19D1
inline constexpr std::int32_t Coins = 6610;          // 0x19D2

// Mario type code 0..3 (small, normal, cape, fire); two copies, only the
// first is read, both are written.
inline constexpr std::int32_t MarioType = 3116;      // 0x0C2C
inline constexpr std::int32_t MarioTypeCopy = 6603;  // 0x19CB

inline constexpr std::int32_t BonusGames = 7003;  // 0x1B5B
inline constexpr std::int32_t Brightness = 6593;  // 0x19C1, 0..15

// Spare item code 0..6; two copies, only the first is read, both are written.
inline constexpr std::int32_t SpareItem = 6607;      // 0x19CF
inline constexpr std::int32_t SpareItemCopy = 6613;  // 0x19D5

// Yoshi colour code, translated by the Yoshi table below.
inline constexpr std::int32_t Yoshi = 6605;  // 0x19CD

// One-shot flags, written with a fixed value and never read.
inline constexpr std::int32_t GreenBlocks = 11066;   // 0x2B3A
inline constexpr std::int32_t YellowBlocks = 11067;  // 0x2B3B
inline constexpr std::int32_t BlueBlocks = 11068;    // 0x2B3C
inline constexpr std::int32_t RedBlocks = 11069;     // 0x2B3D
inline constexpr std::int32_t SaveDialog = 10138;    // 0x279A

inline constexpr std::int32_t BlocksOnValue = 1;
inline constexpr std::int32_t SaveDialogValue = 7;

// Returned by the Yoshi table for a byte or index that it does not hold.
inline constexpr int NoEntry = -1;

// Yoshi table: stored byte 0, 4, 6, 8, 10 <-> list index 0..4
// (none, yellow, blue, red, green).
int YoshiIndexFromByte(int storedByte);  // NoEntry for any other byte
int YoshiByteFromIndex(int listIndex);   // NoEntry for any other index

}  // namespace SaveState
