#pragma once

#include <stdexcept>
#include <string>

// Failures of the one-byte file routines. what() is the message, UTF-8.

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
