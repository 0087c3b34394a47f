#include "state/FieldTransfer.h"

#include <array>

namespace SaveState {

namespace {
// The order a load reads the fields in: what a read that fails part-way
// leaves read is the same as ever.
constexpr std::array<FieldId, 11> LoadOrder{FieldId::Coins,     FieldId::TimeHundreds, FieldId::TimeTens,
                                            FieldId::TimeUnits, FieldId::MarioType,    FieldId::BonusGames,
                                            FieldId::Lives,     FieldId::LevelsPassed, FieldId::Brightness,
                                            FieldId::SpareItem, FieldId::Yoshi};
}  // namespace

void ReadFields(const CommandFile& file, FieldBytes& bytes)
{
    for (const FieldId id : LoadOrder)
        bytes[id] = file.ReadRam(FieldOf(id).address);
}

FieldBytes ReadFields(const CommandFile& file)
{
    FieldBytes bytes;
    ReadFields(file, bytes);
    return bytes;
}

std::vector<RamWrite> FieldWrites(const FieldValues& values)
{
    std::vector<RamWrite> writes;
    for (const Field& field : Fields) {
        const auto value = values.find(field.id);
        if (value == values.end() || !value->second)
            continue;
        const std::optional<std::uint8_t> byte = StoredByte(*value->second);
        if (!byte)
            continue;
        writes.push_back({field.address, *byte});
        if (field.copy)
            writes.push_back({*field.copy, *byte});
    }
    return writes;
}

SaveOutcome SaveFields(CommandFile& file, const FieldValues& values, FieldBytes& loaded, const AskOverwrite& ask,
                       const BeforeWrite& beforeWrite)
{
    const std::vector<RamWrite> writes = FieldWrites(values);
    // Another program (the emulator, a second editor) changed a field since
    // it was loaded: ask before overwriting it. The file is let go while the
    // question is open, and held, read and compared again after it: a change
    // made meanwhile is asked about again, never written over.
    for (FieldBytes now = ReadFields(file); now != loaded;) {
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
