#pragma once

// The editor's values to and from a state: the fields read from a command
// file, and the writes a set of values makes. The save that uses them is
// the open document's (state/OpenState).

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "state/CommandFile.h"
#include "state/GameCopies.h"
#include "state/SaveStateLayout.h"

namespace SaveState {

// The field bytes as a state holds them (each 0..255).
using FieldBytes = std::map<FieldId, int>;

// The values of a save, by field: a field without a value keeps its stored
// byte (a list with nothing chosen, a Yoshi byte the table lacks). Time is
// three fields, one digit each; Yoshi is the stored byte, not the list's
// index.
using FieldValues = std::map<FieldId, std::optional<int>>;

// Reads every field into bytes: coins, the time digits, Mario type, bonus
// games, lives, levels passed, brightness, spare item, Yoshi; for the player
// whose turn it is, the copy the game uses next (GameCopies). A read that
// fails throws with the fields before it already in bytes.
void ReadFields(const CommandFile& file, FieldBytes& bytes);
FieldBytes ReadFields(const CommandFile& file);

// The bytes a save writes for values: each field's byte under the low-byte
// rule (StoredByte), into every copy the game keeps of it for the moment's
// player (GameCopies), in the table's order. A field without a value, or
// above 255, writes nothing.
std::vector<RamWrite> FieldWrites(const FieldValues& values, const Moment& moment);

}  // namespace SaveState
