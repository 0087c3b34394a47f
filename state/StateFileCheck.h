#pragma once

#include <cstdint>
#include <filesystem>

#include "state/StreamErrors.h"

namespace SaveState {

// Smallest length that holds every byte the editor reads or writes: the
// highest offset used is 11073 (levels passed).
inline constexpr std::uintmax_t MinimumSize = 11074;

// True when the file is a ZSNES save state: it starts with the 21 characters
// "ZSNES Save State File" and is at least MinimumSize bytes long. One open,
// read, close, under the same open rules as the byte routines (never waits on
// the file, regular files only, a momentary holder is waited for).
// Throws EFOpenError ("Cannot open file <name>") when the file cannot be
// opened for reading, EReadError when its first bytes cannot be read.
bool IsSaveState(const std::filesystem::path& FileName);

}  // namespace SaveState
