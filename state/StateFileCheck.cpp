#include "state/StateFileCheck.h"

#include <vector>

#include "state/ExclusiveFile.h"
#include "state/Formats.h"

namespace SaveState {

bool IsSaveState(const std::filesystem::path& FileName)
{
    Detail::ExclusiveFile file(FileName, Detail::ExclusiveFile::Access::Read);
    // The ZSNES container's own recognition, from the file's size and start.
    const Container* zsnes = nullptr;
    for (const Container* container : Containers())
        if (container->emulator() == Emulator::Zsnes)
            zsnes = container;
    if (!zsnes->Locate({}, file.Size(), {}))
        return false;
    std::vector<std::uint8_t> start(zsnes->HeadSize());
    std::size_t got = 0;
    while (got < start.size()) {
        const std::int64_t done = file.ReadAt(got, start.data() + got, start.size() - got);
        if (done < 0)
            throw EReadError("Stream read error");
        if (done == 0)
            return false;  // shorter than the signature, or shrunk since it was measured
        got += static_cast<std::size_t>(done);
    }
    return zsnes->Claims(start);
}

}  // namespace SaveState
