#pragma once

// Which of the game's copies of a value the editor shows, and which it
// writes; which edits the game would undo at once; the game's own save.
// Pure rules over work-RAM bytes; the table of addresses is
// SaveStateLayout's.
//
// Facts from the game's public disassembly (SMWDisX) and RAM map:
// - Picking a level on the map (bank_04 OWPU_EnterLevel), and the turn
//   passing to the other player (CODE_049DD1), load the live bytes from the
//   player's copies: $0DBF <- $0DB6+p, $0DBE <- $0DB4+p, $19 <- $0DB8+p,
//   $0DC2 <- $0DBC+p, and $0DC1, $13C7 and $187A all <- $0DBA+p.
// - Every load of the map (bank_00 GM0CLoadOverworld) first clears
//   $13D3-$1BA1 (Clear_1A_13D3: the save prompt $1B87, the rooms count
//   $141A and riding $187A among them), then stores the live bytes back:
//   $0DBE, $19, $0DBF, $0DC2 into the player's copies, and into $0DBA+p
//   Yoshi's palette $13C7 when $0DC1 is non-zero, else 0.
// - So the map's modes ($0D fading in, $0E the map) use the player's copies
//   next; every other mode uses the live bytes next (a level and its
//   fades, the fade to the map before the store-back, game over, the
//   cut-scenes). On the title screen and the file menus the game loads
//   everything afresh from the chosen file, whatever is written.
// - The level's header sets the time from its table (bank_05 CODE_0584E3,
//   through GM11LoadLevel's CODE_05801E) when the level starts from the map
//   ($141A = 0); entering another room of it ($141A counted up before game
//   mode $0F, bank_00 CODE_00D273) keeps the time.
// - While Mario rides Yoshi, the Yoshi sprite's code (bank_01 CODE_01EB48)
//   sets, every frame, $187A, $0DC1 to 1 and $13C7 from the ridden sprite's
//   attribute byte $15F6,x; the level's load (bank_02 CODE_02A751) puts Yoshi
//   under Mario when $0DC1 is non-zero, with $13C7 as his attribute byte
//   (bank_00 CODE_00FC7A).
// p is $0DB3, the player whose turn it is (0 Mario, 1 Luigi).

#include <cstdint>
#include <optional>
#include <vector>

#include "state/SaveStateLayout.h"

namespace SaveState {

enum class Place {
    Map,  // the player's copies are used next
    Level  // the live bytes are used next
};

// What keeps an edit from taking effect now.
enum class Blocked {
    None,
    // The time: the next start of a level from the map sets it from the
    // level's header, so time written now is replaced before it counts.
    TimeSetByLevel,
    // "No Yoshi" while Mario rides him: the riding code (or the level's
    // load) puts him back at once. A colour does take effect.
    YoshiRidden
};

// Where a state was made, as far as the copies go.
struct Moment {
    int player = 0;  // 0 Mario, 1 Luigi
    Place place = Place::Level;
    // The time written now is replaced by the level's header before it
    // counts (every mode but a level's own and its rooms' loading).
    bool timeSetByLevel = false;
    // Mario rides Yoshi and the riding code (or the level's load) runs
    // before the map's store-back: game modes $0F-$14 with $187A non-zero.
    bool ridingYoshi = false;
    // The attribute bytes ($15F6,x) of the Yoshi sprites Mario rides, as
    // the state holds them, whatever the mode ($187A non-zero).
    std::vector<RamWrite> riddenYoshi{};
};

// Game mode $0D or $0E: Map; any other: Level.
Place PlaceOf(std::uint8_t gameMode);
// $0DB3 = 1: Luigi (1); any other byte: Mario (0).
int PlayerOf(std::uint8_t turn);
// Whether time written in that game mode is set again by the level's header
// before it counts: in every mode but a level's own ($12 preparing it, $13
// fading in, $14 running) and the loading of one of its rooms ($0F-$11 with
// rooms counted, sublevelCount non-zero).
bool TimeSetByLevel(std::uint8_t gameMode, std::uint8_t sublevelCount);
// The moment a state's work RAM holds: the mode and the turn (a read that
// fails throws), then the rooms count, riding and the sprites (a state that
// ends before them counts as rooms 0, Mario on no Yoshi).
Moment MomentOf(const RamReader& ram);

// The byte the window shows for a field: from the copy the game uses next.
// Yoshi in a level: his palette when he comes along ($0DC1 non-zero),
// else 0 (none).
std::uint8_t ShownByte(FieldId id, const RamReader& ram, const Moment& moment);

// What keeps an edit of the field from taking effect in this moment: each
// time digit TimeSetByLevel; Yoshi YoshiRidden, which concerns "none" (byte
// 0) only; else None.
Blocked BlockedNow(FieldId id, const Moment& moment);
Blocked BlockedNow(FieldId id, const RamReader& ram);
// The same for one byte: a Yoshi colour is never blocked.
Blocked BlockedByte(FieldId id, std::uint8_t byte, const Moment& moment);

// Every byte a changed value goes to, for the player whose turn it is: the
// live byte, the player's copy, the progress image's copy. Yoshi (the colour
// or 0) into $0DBA+p, $0DC1 and $13C7 in every mode: at the next room or
// level he comes, or not; $187A is left to the game (picking a level sets it
// from $0DBA+p), so Mario is never put on a Yoshi that is not there. A
// colour also goes into the palette bits of each ridden Yoshi sprite's
// attribute byte, the other bits kept, so that he shows it at once and the
// riding code takes it from there. A byte that is blocked (BlockedByte)
// writes nothing.
std::vector<RamWrite> FieldWrites(FieldId id, std::uint8_t byte, const Moment& moment);

// A block flag goes into the live byte and its progress image copy.
std::vector<RamWrite> FlagWrites(FlagId id);

// The game's save asked for: in a map state (game mode $0D or $0E) the live
// progress $1EA2-$1F2E copied into its image $1F49-$1FD5, as the save
// tile's code (bank_04 CODE_048F87: $1F02-$1F2E, then the current player's
// place on the map in the image also as the other player's) and the save
// prompt's (CODE_049037: $1EA2-$1F01) copy it, then 7 into $1B87: the save
// menu opens, and SaveTheGame writes the image into the battery RAM. In any
// other mode std::nullopt: the next load of the map clears $1B87, so the
// game would never ask.
std::optional<std::vector<RamWrite>> SaveGameWrites(const RamReader& ram);

}  // namespace SaveState
