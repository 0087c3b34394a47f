#include "state/StateFileCheck.h"

#include <cstring>

#include "state/ExclusiveFile.h"

namespace SaveState {

namespace {
constexpr char Signature[] = "ZSNES Save State File";
constexpr unsigned SignatureLength = sizeof Signature - 1;  // 21
}  // namespace

bool IsSaveState(const std::filesystem::path& FileName)
{
    Detail::ExclusiveFile file(FileName, Detail::ExclusiveFile::Access::Read);
    if (file.Size() < MinimumSize)
        return false;
    char start[SignatureLength];
    unsigned got = 0;
    while (got < SignatureLength) {
        const long done = file.ReadAt(static_cast<std::int32_t>(got), start + got, SignatureLength - got);
        if (done < 0)
            throw EReadError("Stream read error");
        if (done == 0)
            return false;  // shrunk since it was measured
        got += static_cast<unsigned>(done);
    }
    return std::memcmp(start, Signature, SignatureLength) == 0;
}

}  // namespace SaveState
