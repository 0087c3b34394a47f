#include "state/FieldTransfer.h"

#include <array>

namespace SaveState {

namespace {

RamReader ReaderOf(const CommandFile& file)
{
    return [&file](std::uint32_t address) { return file.ReadRam(address); };
}

bool WritesAny(const FieldValues& values)
{
    for (const auto& [id, value] : values)
        if (value && StoredByte(*value))
            return true;
    return false;
}

// The order a load reads the fields in: what a read that fails part-way
// leaves read is the same as ever.
constexpr std::array<FieldId, 11> LoadOrder{FieldId::Coins,     FieldId::TimeHundreds, FieldId::TimeTens,
                                            FieldId::TimeUnits, FieldId::MarioType,    FieldId::BonusGames,
                                            FieldId::Lives,     FieldId::LevelsPassed, FieldId::Brightness,
                                            FieldId::SpareItem, FieldId::Yoshi};

}  // namespace

void ReadFields(const CommandFile& file, FieldBytes& bytes)
{
    const RamReader ram = ReaderOf(file);
    const Moment moment = MomentOf(ram);
    for (const FieldId id : LoadOrder)
        bytes[id] = ShownByte(id, ram, moment);
}

FieldBytes ReadFields(const CommandFile& file)
{
    FieldBytes bytes;
    ReadFields(file, bytes);
    return bytes;
}

std::vector<RamWrite> FieldWrites(const FieldValues& values, const Moment& moment)
{
    std::vector<RamWrite> writes;
    for (const Field& field : Fields) {
        const auto value = values.find(field.id);
        if (value == values.end() || !value->second)
            continue;
        const std::optional<std::uint8_t> byte = StoredByte(*value->second);
        if (!byte)
            continue;
        for (const RamWrite& write : SaveState::FieldWrites(field.id, *byte, moment))
            writes.push_back(write);
    }
    return writes;
}

SaveOutcome SaveFields(CommandFile& file, const FieldValues& values, FieldBytes& loaded, const AskOverwrite& ask,
                       const BeforeWrite& beforeWrite)
{
    // Another program (the emulator, a second editor) changed a field since
    // it was loaded, and this save writes: ask before writing. The file is
    // let go while the question is open, and held, read and compared again
    // after it: a change made meanwhile is asked about again, never written
    // over. A save that writes nothing asks nothing.
    const bool writesAny = WritesAny(values);
    for (FieldBytes now = ReadFields(file); writesAny && now != loaded;) {
        file.Release();
        const bool overwrite = ask();
        try {
            file.Reacquire();
        } catch (const EReplaced& replaced) {
            throw EReplacedDuringQuestion(replaced.what());
        }
        if (!overwrite) {
            // The newer values win: the edits are dropped.
            loaded.clear();
            ReadFields(file, loaded);
            return SaveOutcome::KeptNewer;
        }
        const FieldBytes asked = now;
        now = ReadFields(file);
        if (now == asked)
            break;
    }

    // Every copy for the player whose turn it is and where the state was
    // made, as the file holds them now.
    const std::vector<RamWrite> writes = FieldWrites(values, MomentOf(ReaderOf(file)));
    if (beforeWrite && !writes.empty())
        beforeWrite(file);
    try {
        file.WriteRam(writes);
    } catch (...) {
        // Nothing of the save stayed in the file (or the error says it may
        // be incomplete): what the file holds now is what the next save
        // compares with.
        try {
            loaded = ReadFields(file);
        } catch (...) {
        }
        throw;
    }
    loaded.clear();
    ReadFields(file, loaded);
    return SaveOutcome::Written;
}

}  // namespace SaveState
