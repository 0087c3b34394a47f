#pragma once

#include <cstdint>
#include <filesystem>

#include "state/StreamErrors.h"

// One byte of a file by its offset. Each call opens the existing file by
// name, exclusively (ExclusiveFile, the same open as every command's),
// positions, transfers exactly one byte and closes the file again, on every
// path. Nothing is cached between calls.
//
// Opening never waits on the file itself: a FIFO, a device, a socket or a
// folder is not a state file and fails to open. Only a regular file (or a
// link to one) is opened. Another opener that holds the file delays the call
// for up to about 3 s; when it still holds it then, the open fails.
// The name reaches the system unchanged: on POSIX its bytes, on Windows its
// UTF-16 units.

// The byte at Offset (counted from 0), 0..255.
// Throws EFOpenError ("Cannot open file <name>") when the file cannot be
// opened, EReadError ("Stream read error") when there is no byte at Offset.
int ReadFileByte(std::int32_t Offset, const std::filesystem::path& FileName);

// Stores the low byte of Value at Offset. A Value above 255 returns at once
// without opening the file; a negative Value is stored as its low byte
// (-1 -> 255). Writing past the end lengthens the file so that this byte is
// its last. The file is never created or truncated. A file without any write
// permission bit is read-only for every user, root included.
// Throws EFOpenError when the file cannot be opened for writing, EWriteError
// ("Stream write error") when the byte could not be written.
void WriteFileByte(std::int32_t Offset, const std::filesystem::path& FileName, std::int32_t Value);
