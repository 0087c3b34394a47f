#include "state/GameCopies.h"

#include "state/StreamErrors.h"

namespace SaveState {

namespace {

// The game modes (SMWDisX bank_00, the game mode table) the rules name.
constexpr std::uint8_t FadeInToMap = 0x0D;
constexpr std::uint8_t MapMode = 0x0E;
constexpr std::uint8_t FadeOutToLevel = 0x0F;  // then $10 and $11 (GM11LoadLevel)
constexpr std::uint8_t LoadLevel = 0x11;
constexpr std::uint8_t PrepareLevel = 0x12;  // then $13 fading in
constexpr std::uint8_t LevelMode = 0x14;

std::uint32_t LiveAddress(const Field& field, const Moment& moment)
{
    return field.address + (field.livePerPlayer ? static_cast<std::uint32_t>(moment.player) : 0);
}

std::uint32_t PlayerCopy(const Field& field, const Moment& moment)
{
    return *field.playerCopy + static_cast<std::uint32_t>(moment.player);
}

bool IsTime(FieldId id)
{
    return id == FieldId::TimeHundreds || id == FieldId::TimeTens || id == FieldId::TimeUnits;
}

}  // namespace

Place PlaceOf(std::uint8_t gameMode)
{
    return gameMode == FadeInToMap || gameMode == MapMode ? Place::Map : Place::Level;
}

int PlayerOf(std::uint8_t turn)
{
    return turn == 1 ? 1 : 0;
}

bool TimeSetByLevel(std::uint8_t gameMode, std::uint8_t sublevelCount)
{
    if (gameMode >= PrepareLevel && gameMode <= LevelMode)
        return false;
    if (gameMode >= FadeOutToLevel && gameMode <= LoadLevel)
        return sublevelCount == 0;
    return true;
}

Moment MomentOf(const RamReader& ram)
{
    Moment moment;
    const std::uint8_t mode = ram(GameMode);
    moment.player = PlayerOf(ram(PlayerTurn));
    moment.place = PlaceOf(mode);
    moment.timeSetByLevel = TimeSetByLevel(mode, 0);
    // The bytes after the fields' own: a state cut short before them (which
    // takes no write past its end either) still shows its fields, as one
    // whose rooms count is 0 and in which Mario rides no Yoshi.
    try {
        if (mode >= FadeOutToLevel && mode <= LoadLevel)
            moment.timeSetByLevel = TimeSetByLevel(mode, ram(SublevelCount));
        if (ram(RidingYoshi) != 0) {
            moment.ridingYoshi = mode >= FadeOutToLevel && mode <= LevelMode;
            // The slots the riding code refreshes from (bank_01
            // CODE_01EB48): a Yoshi that runs, marked as ridden.
            for (std::uint32_t slot = 0; slot < SpriteSlots; ++slot)
                if (ram(SpriteNumbers + slot) == YoshiSprite && ram(SpriteStatuses + slot) == SpriteRunning &&
                    ram(SpriteRidden + slot) == 1)
                    moment.riddenYoshi.push_back({SpriteAttributes + slot, ram(SpriteAttributes + slot)});
        }
    } catch (const EReadError&) {
    }
    return moment;
}

std::uint8_t ShownByte(FieldId id, const RamReader& ram, const Moment& moment)
{
    const Field& field = FieldOf(id);
    if (moment.place == Place::Map && field.playerCopy)
        return ram(PlayerCopy(field, moment));
    if (id == FieldId::Yoshi && ram(YoshiCarried) == 0)
        return 0;
    return ram(LiveAddress(field, moment));
}

Blocked BlockedNow(FieldId id, const Moment& moment)
{
    if (IsTime(id) && moment.timeSetByLevel)
        return Blocked::TimeSetByLevel;
    if (id == FieldId::Yoshi && moment.ridingYoshi)
        return Blocked::YoshiRidden;
    return Blocked::None;
}

Blocked BlockedNow(FieldId id, const RamReader& ram)
{
    return BlockedNow(id, MomentOf(ram));
}

Blocked BlockedByte(FieldId id, std::uint8_t byte, const Moment& moment)
{
    const Blocked blocked = BlockedNow(id, moment);
    return blocked == Blocked::YoshiRidden && byte != 0 ? Blocked::None : blocked;
}

std::vector<RamWrite> FieldWrites(FieldId id, std::uint8_t byte, const Moment& moment)
{
    if (BlockedByte(id, byte, moment) != Blocked::None)
        return {};
    const Field& field = FieldOf(id);
    std::vector<RamWrite> writes;
    if (id == FieldId::Yoshi) {
        writes.push_back({PlayerCopy(field, moment), byte});
        writes.push_back({YoshiCarried, byte});
        writes.push_back({field.address, byte});
        if (byte != 0)
            for (const RamWrite& attribute : moment.riddenYoshi)
                writes.push_back({attribute.address,
                                  static_cast<std::uint8_t>((attribute.value & ~PaletteBits) | (byte & PaletteBits))});
        return writes;
    }
    writes.push_back({LiveAddress(field, moment), byte});
    if (field.playerCopy)
        writes.push_back({PlayerCopy(field, moment), byte});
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

std::optional<std::vector<RamWrite>> SaveGameWrites(const RamReader& ram)
{
    if (PlaceOf(ram(GameMode)) != Place::Map)
        return std::nullopt;
    std::vector<std::uint8_t> image(ProgressSize);
    for (std::uint32_t i = 0; i < ProgressSize; ++i)
        image[i] = ram(Progress + i);
    // The save tile's code gives the other player the current one's place
    // on the map (its turn on the map, $0DD6, is $0DB3 times 4).
    const std::uint32_t player = static_cast<std::uint32_t>(PlayerOf(ram(PlayerTurn)));
    for (const PlaceBytes& place : ImagePlaces) {
        const std::uint32_t offset = place.address - ProgressImage;
        for (std::uint32_t k = 0; k < place.perPlayer; ++k)
            image[offset + (1 - player) * place.perPlayer + k] = image[offset + player * place.perPlayer + k];
    }
    std::vector<RamWrite> writes;
    for (std::uint32_t i = 0; i < ProgressSize; ++i)
        writes.push_back({ProgressImage + i, image[i]});
    // The save menu's step of the map's prompt.
    const Flag& saveMenu = FlagOf(FlagId::SaveDialog);
    writes.push_back({saveMenu.address, saveMenu.value});
    return writes;
}

}  // namespace SaveState
