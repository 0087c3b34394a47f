#pragma once

#include <stdexcept>
#include <string>

// Failures of the file routines: the one-byte routines' and a command's
// writes. what() is the message, UTF-8.

// The file could not be opened: "Cannot open file <name>".
class EFOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one-byte write transferred nothing: "Stream write error".
class EWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one-byte read found no byte (at or past the end): "Stream read error".
class EReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace SaveState {

// A save failed part-way and the bytes already written could not all be
// put back: "Stream write error: the file <name> may be incomplete".
class EIncompleteWrite : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file's content changed between the command's read and its write
// (another program wrote it): nothing was written.
class EChangedMeanwhile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The name no longer leads to the file the command holds (another file was
// renamed over it): nothing was written into either.
class EReplaced : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace SaveState
