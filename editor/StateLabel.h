#pragma once

#include <QString>

#include "state/Formats.h"

// What a state's file name tells a player about it: the emulator that wrote
// it, the slot the emulator saved it into and, where the name records it,
// the game.
struct StateDescription {
    // "RetroArch", "Mednafen", ...
    QString emulator;
    // "θέση 3", "αυτόματη αποθήκευση", ...; empty when the name tells no slot.
    QString slot;
    // The game's name (the ROM's file name without its extension) where the
    // state's name carries it beside a mark of its own; otherwise empty.
    QString game;
};

// The description of a state the emulator recognised from its content,
// from the file's name alone (no folder; any letter case).
StateDescription DescribeState(SaveState::Emulator emulator, const QString& fileName);

// The lines the editor window shows for it: the file's name, then
// "<emulator>, <slot>" (or the emulator alone), then "Παιχνίδι: <game>"
// where there is one.
QString StateLines(const QString& fileName, const StateDescription& description);
