#pragma once

#include <QString>
#include <optional>

#include "state/Formats.h"
#include "state/OpenState.h"

class QLabel;

// What a state's file name tells a player about it: the emulator that wrote
// it, the slot the emulator saved it into and, where the name records it,
// the game.
struct StateDescription {
    // "RetroArch", "Mednafen", ...
    QString emulator;
    // "θέση 3", "αυτόματη αποθήκευση", ...; empty when the name tells no slot.
    QString slot;
    // The game's name (the ROM's file name without its extension) where the
    // state's name carries it beside a mark of its own, or the state records
    // it; otherwise empty.
    QString game;
};

// The description of a state the emulator recognised from its content,
// from the file's name (no folder; any letter case) and the ROM's name the
// state records, where it records one (Snes9x: often a whole path).
StateDescription DescribeState(SaveState::Emulator emulator, const QString& fileName, const QString& romName = {});

// The description of the game's battery save: the emulator where its name
// or folder tells it (BatterySaveEmulator), and "αποθήκευση του παιχνιδιού,
// αρχείο A" for the save file chosen in it.
StateDescription DescribeBatterySave(std::optional<SaveState::Emulator> emulator, const QString& saveFile);

// The lines the editor window shows for it: the file's name, then
// "<emulator>, <slot>" (or the emulator alone), then "Παιχνίδι: <game>"
// where there is one.
QString StateLines(const QString& fileName, const StateDescription& description);

// The name a player knows a state inside a bsnes archive by, from the
// entry's name there: "Quick/Slot 3.bst" -> "Θέση 3", "Quick/Undo.bst" ->
// "Αναίρεση", "Quick/Redo.bst" -> "Επανάληψη", "Managed/<name>.bst" ->
// "<name>"; any other entry's name as it is. inLine: the slot's words as
// they go after the emulator's name ("θέση 3", "αναίρεση").
QString EntryName(const QString& entry, bool inLine = false);

// Shows on label which state is open: its lines, each shortened in its
// middle to the label's width (where Mednafen's hash is), the full path as
// the tool tip and the whole text as the accessible name.
void ShowStateOn(QLabel* label, const SaveState::OpenState& state);
