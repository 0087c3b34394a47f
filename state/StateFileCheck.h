#pragma once

#include <cstdint>
#include <filesystem>

#include "state/SaveStateLayout.h"
#include "state/StreamErrors.h"

namespace SaveState {

// True when the file is a ZSNES save state: it starts with the 21 characters
// "ZSNES Save State File" and is at least MinimumSize bytes long. One open,
// read, close, under the same open rules as the byte routines (never waits on
// the file, regular files only, a momentary holder is waited for).
// Throws EFOpenError ("Cannot open file <name>") when the file cannot be
// opened for reading, EReadError when its first bytes cannot be read.
bool IsSaveState(const std::filesystem::path& FileName);

}  // namespace SaveState
