#pragma once

// The window's words for the open document's questions and refusals, each
// worded in one place.

#include <QString>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "state/OpenState.h"

// A file that is no save state Kestrove knows was offered as the state file:
// "Το αρχείο <name> δεν είναι αποθηκευμένο παιχνίδι SNES που γνωρίζει το Kestrove".
class ENotASaveState : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs one of the document's commands; its refusals come out in Greek: a
// file that is no state ("Το αρχείο … δεν είναι αποθηκευμένο παιχνίδι SNES
// που γνωρίζει το Kestrove", as ENotASaveState), another file renamed over
// the name while a question was open, the chosen state gone from its file
// (opening: found gone while it was being opened).
void Worded(const std::function<void()>& command, bool opening = false);

// The question a command of the document asks about the file fileName.
QString QuestionText(SaveState::Question question, const std::filesystem::path& fileName);
