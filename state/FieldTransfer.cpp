/*
 * Turns a command file's RAM into field bytes and field values into a list of RAM writes, with a
 * moment settling which copies are meant in both directions; nothing here changes the file.
 */
#include "state/FieldTransfer.h"

#include <array>

namespace SaveState {

namespace {

RamReader ReaderOf(const CommandFile& file)
{
    // The reader refers to the file without owning it, so it must not outlive the file.
    return [&file](std::uint32_t address) { return file.ReadRam(address); };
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
    // Taken once, before bytes is touched, so that one moment serves the whole load.
    const Moment moment = MomentOf(ram);
    for (const FieldId id : LoadOrder)
        bytes[id] = ShownByte(id, ram, moment);
}

FieldBytes ReadFields(const CommandFile& file)
{
    FieldBytes bytes;
    // If this throws, the caller gets no partial map, unlike with the other overload.
    ReadFields(file, bytes);
    return bytes;
}

std::vector<RamWrite> FieldWrites(const FieldValues& values, const Moment& moment)
{
    std::vector<RamWrite> writes;
    // Walking the table, not the map, sets the order of the writes.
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

}  // namespace SaveState
