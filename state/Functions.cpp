#include "state/Functions.h"

#include "state/ExclusiveFile.h"

using SaveState::Detail::ExclusiveFile;

int ReadFileByte(std::int32_t Offset, const std::filesystem::path& FileName)
{
    ExclusiveFile file(FileName, ExclusiveFile::Access::Read);
    unsigned char byte = 0;
    if (file.ReadAt(Offset, &byte, 1) != 1)
        throw EReadError("Stream read error");
    return byte;
}

void WriteFileByte(std::int32_t Offset, const std::filesystem::path& FileName, std::int32_t Value)
{
    if (Value > 255)
        return;
    ExclusiveFile file(FileName, ExclusiveFile::Access::Write);
    const auto byte = static_cast<unsigned char>(Value & 0xFF);
    if (file.WriteAt(Offset, &byte, 1) != 1)
        throw EWriteError("Stream write error");
}
