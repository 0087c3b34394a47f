#include "state/GameCopies.h"

namespace SaveState {

Place PlaceOf(std::uint8_t gameMode)
{
    return gameMode == 0x0D || gameMode == 0x0E ? Place::Map : Place::Level;
}

int PlayerOf(std::uint8_t turn)
{
    return turn == 1 ? 1 : 0;
}

Moment MomentOf(const RamReader& ram)
{
    return {PlayerOf(ram(PlayerTurn)), PlaceOf(ram(GameMode))};
}

namespace {

std::uint32_t LiveAddress(const Field& field, const Moment& moment)
{
    return field.address + (field.livePerPlayer ? static_cast<std::uint32_t>(moment.player) : 0);
}

}  // namespace

std::uint8_t ShownByte(FieldId id, const RamReader& ram, const Moment& moment)
{
    const Field& field = FieldOf(id);
    if (moment.place == Place::Map && field.playerCopy)
        return ram(*field.playerCopy + static_cast<std::uint32_t>(moment.player));
    if (id == FieldId::Yoshi && ram(YoshiCarried) == 0)
        return 0;
    return ram(LiveAddress(field, moment));
}

std::vector<RamWrite> FieldWrites(FieldId id, std::uint8_t byte, const Moment& moment)
{
    const Field& field = FieldOf(id);
    std::vector<RamWrite> writes;
    if (id == FieldId::Yoshi) {
        if (moment.place == Place::Map)
            writes.push_back({*field.playerCopy + static_cast<std::uint32_t>(moment.player), byte});
        writes.push_back({YoshiCarried, byte});
        writes.push_back({field.address, byte});
        return writes;
    }
    writes.push_back({LiveAddress(field, moment), byte});
    if (field.playerCopy)
        writes.push_back({*field.playerCopy + static_cast<std::uint32_t>(moment.player), byte});
    if (field.progressCopy)
        writes.push_back({*field.progressCopy, byte});
    return writes;
}

std::vector<RamWrite> FlagWrites(FlagId id)
{
    const Flag& flag = FlagOf(id);
    std::vector<RamWrite> writes{{flag.address, flag.value}};
    if (flag.progressCopy)
        writes.push_back({*flag.progressCopy, flag.value});
    return writes;
}

}  // namespace SaveState
