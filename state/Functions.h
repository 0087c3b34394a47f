#pragma once

#include <QString>
#include <cstdint>

#include "StreamErrors.h"

// The program's only way into a file. Each call opens the existing file by
// name, exclusively, positions, transfers exactly one byte and closes the
// file again, on every path. Nothing is cached between calls.

// The byte at Offset (counted from 0), 0..255.
// Throws EFOpenError when the file cannot be opened, EReadError when there is
// no byte at Offset.
int ReadFileByte(std::int32_t Offset, const QString& FileName);

// Stores the low byte of Value at Offset. A Value above 255 returns at once
// without opening the file; a negative Value is stored as its low byte
// (-1 -> 255). Writing past the end lengthens the file so that this byte is
// its last. The file is never created or truncated.
// Throws EFOpenError when the file cannot be opened, EWriteError when the
// byte could not be written.
void WriteFileByte(std::int32_t Offset, const QString& FileName, std::int32_t Value);
