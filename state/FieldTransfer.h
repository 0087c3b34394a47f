#pragma once

// The editor's values to and from a state: the fields read from a command
// file, the writes a set of values makes, and a save that asks before it
// overwrites what another program changed. No widgets: the window turns
// texts into values, calls once, and shows what comes back.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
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

// The name led to another file when the question was answered: nothing
// was written. what() is an English reason; the editor shows its own text.
class EReplacedDuringQuestion : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Asked while the file is let go: another program changed the fields since
// they were loaded. True: write the window's values over them.
using AskOverwrite = std::function<bool()>;

enum class SaveOutcome {
    Written,  // the values are in the file
    KeptNewer  // the user chose the other program's values: nothing written
};

// Writes values into file, all or nothing; only the fields that have a
// value are written, so a save of no values leaves the file as it is (and
// asks nothing). When the fields now differ from loaded, asks (the file let go meanwhile, then held and read afresh);
// after a yes it compares again with what it asked about, and asks again
// when the fields changed once more. On return, and when it throws, loaded
// holds the fields as the file holds them now, so that the next save never
// takes the editor's own attempt for another program's change.
// beforeWrite, when set, runs once the save is decided and before anything
// is written (a backup of the file as it was); what it throws stops the save
// with nothing written.
using BeforeWrite = std::function<void(CommandFile&)>;
SaveOutcome SaveFields(CommandFile& file, const FieldValues& values, FieldBytes& loaded, const AskOverwrite& ask,
                       const BeforeWrite& beforeWrite = {});

}  // namespace SaveState
