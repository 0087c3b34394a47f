#pragma once

// Which of the game's copies of a value the editor shows, and which it
// writes. Pure rules over work-RAM bytes; the table of addresses is
// SaveStateLayout's.
//
// Facts from the game's public disassembly (SMWDisX) and RAM map:
// - Picking a level on the map (bank_04 OWPU_EnterLevel), and the turn
//   passing to the other player (CODE_049DD1), load the live bytes from the
//   player's copies: $0DBF <- $0DB6+p, $0DBE <- $0DB4+p, $19 <- $0DB8+p,
//   $0DC2 <- $0DBC+p, and $0DC1, $13C7 and $187A all <- $0DBA+p.
// - Every load of the map (bank_00 GM0CLoadOverworld) stores them back:
//   $0DBE, $19, $0DBF, $0DC2 into the player's copies, and into $0DBA+p
//   Yoshi's palette $13C7 when $0DC1 is non-zero, else 0.
// - So the map's modes ($0D fading in, $0E the map) use the player's copies
//   next; every other mode uses the live bytes next (a level and its
//   fades, the fade to the map before the store-back, game over, the
//   cut-scenes). On the title screen and the file menus the game loads
//   everything afresh from the chosen file, whatever is written.
// p is $0DB3, the player whose turn it is (0 Mario, 1 Luigi).

#include <cstdint>
#include <functional>
#include <vector>

#include "state/CommandFile.h"
#include "state/SaveStateLayout.h"

namespace SaveState {

// One work-RAM byte of the state (may throw, as CommandFile::ReadRam does).
using RamReader = std::function<std::uint8_t(std::uint32_t address)>;

enum class Place {
    Map,  // the player's copies are used next
    Level  // the live bytes are used next
};

// Where a state was made, as far as the copies go.
struct Moment {
    int player = 0;  // 0 Mario, 1 Luigi
    Place place = Place::Level;
};

// Game mode $0D or $0E: Map; any other: Level.
Place PlaceOf(std::uint8_t gameMode);
// $0DB3 = 1: Luigi (1); any other byte: Mario (0).
int PlayerOf(std::uint8_t turn);
Moment MomentOf(const RamReader& ram);

// The byte the window shows for a field: from the copy the game uses next.
// Yoshi in a level: his palette when he comes along ($0DC1 non-zero),
// else 0 (none).
std::uint8_t ShownByte(FieldId id, const RamReader& ram, const Moment& moment);

// Every byte a changed value goes to, for the player whose turn it is: the
// live byte, the player's copy, the progress image's copy. Yoshi: on the map
// the colour (or 0) into $0DBA+p, $0DC1 and $13C7; in a level into $0DC1 and
// $13C7 only, so that he comes at the next room or level and Mario is never
// put on a Yoshi that is not there ($187A and $0DBA+p are left to the game,
// which sets them from these at the next load of the map).
std::vector<RamWrite> FieldWrites(FieldId id, std::uint8_t byte, const Moment& moment);

// A block flag goes into the live byte and its progress image copy.
std::vector<RamWrite> FlagWrites(FlagId id);

}  // namespace SaveState
