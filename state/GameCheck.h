#pragma once

// Whether a state looks like one of Super Mario World, before the editor
// writes the game's addresses into it. Pure functions over bytes; a ROM hack
// mostly keeps the layout, so a "no" here leads to a question, never to a
// refusal.
//
// Facts from the game's public disassembly (SMWDisX):
// - The reset code (bank_00 I_RESET) writes a sprite-reset routine into
//   $7F8000 (OAMResetRoutine, 387 bytes): LDA #$F0 (A9 F0), then for each
//   of the 128 sprites STA $0201+4i (8D lo hi), then RTL (6B). Nothing else
//   writes there.
// - The battery RAM holds three save files of 143 bytes (!SaveFileSize) at
//   $000, $08F and $11E, each with a backup 3 * 143 bytes further on
//   ($1AD, $23C, $2CB); a file is 141 data bytes and a little-endian word
//   chosen so that the data bytes' 16-bit sum plus the word is $5A5A
//   (bank_00 SaveTheGame). The cartridge has 2 KiB of it.

#include <array>
#include <cstdint>
#include <span>

#include "state/BatterySave.h"
#include "state/GameCopies.h"

namespace SaveState {

inline constexpr std::uint32_t SpriteResetAddress = 0x18000;  // $7F8000
inline constexpr std::size_t SpriteResetLength = 387;

// The routine as the game's reset code writes it.
std::array<std::uint8_t, SpriteResetLength> SpriteResetRoutine();

// The work RAM holds the sprite-reset routine, and the values the editor
// relies on are ones the game can hold: $0DB3 (the turn) 0 or 1, $0100 (the
// game mode) at most $29, the time digits at most 9, the switch palace flags
// 0 or 1. A byte that cannot be read (a state too short) counts as no.
bool WorkRamLooksLikeGame(const RamReader& ram);


// A battery RAM of the game: 2 KiB (in a larger buffer, the rest one fill
// value throughout), and every save file in it that was ever
// written passes the checksum in its main copy or in its backup (bank_00
// VerifySaveFile). A file whose two copies hold one byte value throughout
// was never written (zeros: erased; $FF: a new battery RAM); an empty
// battery RAM passes.
bool BatteryRamLooksLikeGame(std::span<const std::uint8_t> battery);

}  // namespace SaveState
