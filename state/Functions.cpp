/*
 * Reads or writes one byte of a file through an ExclusiveFile that lives only for the call.
 */
#include "state/Functions.h"

#include "state/ExclusiveFile.h"
#include "state/SaveStateLayout.h"

using SaveState::Detail::ExclusiveFile;

int ReadFileByte(std::int32_t Offset, const std::filesystem::path& FileName)
{
    ExclusiveFile file(FileName, ExclusiveFile::Access::Read);
    unsigned char byte = 0;
    // A negative offset holds no byte.
    if (Offset < 0 || file.ReadAt(static_cast<std::uint64_t>(Offset), &byte, 1) != 1)
        throw EReadError("Stream read error");
    return byte;
}

void WriteFileByte(std::int32_t Offset, const std::filesystem::path& FileName, std::int32_t Value)
{
    // Decided before the open, so a value with no stored byte leaves the file untouched.
    const std::optional<std::uint8_t> byte = SaveState::StoredByte(Value);
    if (!byte)
        return;
    ExclusiveFile file(FileName, ExclusiveFile::Access::Write);
    // The sign is tested before the cast, which would turn -1 into a huge offset.
    if (Offset < 0 || file.WriteAt(static_cast<std::uint64_t>(Offset), &*byte, 1) != 1)
        throw EWriteError("Stream write error");
}
