#include "state/GameCheck.h"

#include <algorithm>

namespace SaveState {

std::array<std::uint8_t, SpriteResetLength> SpriteResetRoutine()
{
    std::array<std::uint8_t, SpriteResetLength> routine{};
    routine[0] = 0xA9;  // LDA #$F0
    routine[1] = 0xF0;
    for (std::size_t i = 0; i < 128; ++i) {
        const std::uint32_t target = 0x0201 + 4 * static_cast<std::uint32_t>(i);
        routine[2 + 3 * i] = 0x8D;  // STA absolute
        routine[3 + 3 * i] = static_cast<std::uint8_t>(target & 0xFF);
        routine[4 + 3 * i] = static_cast<std::uint8_t>(target >> 8);
    }
    routine[SpriteResetLength - 1] = 0x6B;  // RTL
    return routine;
}

bool WorkRamLooksLikeGame(const RamReader& ram)
{
    try {
        const auto routine = SpriteResetRoutine();
        for (std::size_t i = 0; i < routine.size(); ++i)
            if (ram(SpriteResetAddress + static_cast<std::uint32_t>(i)) != routine[i])
                return false;
        if (ram(PlayerTurn) > 1 || ram(GameMode) > 0x29)
            return false;
        for (FieldId digit : {FieldId::TimeHundreds, FieldId::TimeTens, FieldId::TimeUnits})
            if (ram(FieldOf(digit).address) > 9)
                return false;
        for (FlagId palace : {FlagId::GreenBlocks, FlagId::YellowBlocks, FlagId::BlueBlocks, FlagId::RedBlocks})
            if (ram(FlagOf(palace).address) > 1)
                return false;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

namespace {

constexpr std::array<std::size_t, 3> SaveFileOffsets{0x000, 0x08F, 0x11E};
constexpr std::size_t BackupDistance = 3 * SaveFileSize;
constexpr unsigned ChecksumTotal = 0x5A5A;

bool ChecksumPasses(std::span<const std::uint8_t> file)
{
    // bank_00 VerifySaveFile: the stored word plus every data byte.
    unsigned sum = 0;
    for (std::size_t i = 0; i < SaveFileSize - 2; ++i)
        sum += file[i];
    const unsigned stored = file[SaveFileSize - 2] | file[SaveFileSize - 1] << 8;
    return ((sum + stored) & 0xFFFF) == ChecksumTotal;
}

// Never written by the game: one byte value throughout (zeros after the
// game erased it, bank_00 GM09FileDelete; or the emulator's fill of a new
// battery RAM, $FF in bsnes).
bool Unused(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [&bytes](std::uint8_t byte) { return byte == bytes.front(); });
}

}  // namespace

bool BatteryRamLooksLikeGame(std::span<const std::uint8_t> battery)
{
    if (battery.size() < BatterySaveSize)
        return false;
    // An emulator's buffer larger than the cartridge (Snes9x keeps 128 KiB)
    // holds the cartridge's bytes first and its fill after them.
    if (battery.size() > BatterySaveSize && !Unused(battery.subspan(BatterySaveSize)))
        return false;
    for (std::size_t offset : SaveFileOffsets) {
        const auto main = battery.subspan(offset, SaveFileSize);
        const auto backup = battery.subspan(offset + BackupDistance, SaveFileSize);
        if (Unused(main) && Unused(backup) && main.front() == backup.front())
            continue;
        if (!ChecksumPasses(main) && !ChecksumPasses(backup))
            return false;
    }
    return true;
}

}  // namespace SaveState
