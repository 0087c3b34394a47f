// Whether a state looks like Super Mario World's: the work RAM (the
// sprite-reset routine and values the game can hold) and the battery RAM
// (the save files' checksums). Pure functions over bytes in memory.

#include "state/GameCheck.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(GameCheck, TheSpriteResetRoutineIsTheGamesOwn)
{
    const auto routine = SaveState::SpriteResetRoutine();
    // LDA #$F0, STA $0201, STA $0205, ...
    const Bytes start{0xA9, 0xF0, 0x8D, 0x01, 0x02, 0x8D, 0x05, 0x02, 0x8D, 0x09, 0x02};
    EXPECT_TRUE(std::equal(start.begin(), start.end(), routine.begin()));
    // ... STA $03F9, STA $03FD, RTL.
    const Bytes end{0x8D, 0xF9, 0x03, 0x8D, 0xFD, 0x03, 0x6B};
    EXPECT_TRUE(std::equal(end.begin(), end.end(), routine.end() - static_cast<std::ptrdiff_t>(end.size())));
    EXPECT_EQ(routine.size(), 387u);
}

// A 128 KiB work RAM of the game: the routine at $7F8000, a plausible turn,
// game mode, time and switch palaces; every other byte $5C.
Bytes GameRam()
{
    Bytes ram(0x20000, 0x5C);
    const auto routine = SaveState::SpriteResetRoutine();
    std::copy(routine.begin(), routine.end(), ram.begin() + 0x18000);
    for (std::uint32_t address : {0x0DB3u, 0x1F27u, 0x1F28u, 0x1F29u, 0x1F2Au})
        ram[address] = 0;
    ram[0x0100] = 0x14;
    ram[0x0F31] = 3;
    ram[0x0F32] = 0;
    ram[0x0F33] = 0;
    return ram;
}

SaveState::RamReader Reader(const Bytes& ram)
{
    return [&ram](std::uint32_t address) -> std::uint8_t {
        if (address >= ram.size())
            throw std::runtime_error("Stream read error");
        return ram[address];
    };
}

TEST(GameCheck, WorkRamOfTheGameOrNot)
{
    struct Case {
        const char* name;
        std::map<std::uint32_t, std::uint8_t> changes;
        bool looksLikeGame;
    };
    const Case cases[] = {
        {"the game's", {}, true},
        {"routine's first byte", {{0x18000, 0xA8}}, false},
        {"routine's value", {{0x18001, 0xF1}}, false},
        {"a sprite's address", {{0x18000 + 2 + 3 * 64 + 1, 0x02}}, false},
        {"a store's opcode", {{0x18000 + 2 + 3 * 127, 0x8E}}, false},
        {"the closing RTL", {{0x18000 + 386, 0x60}}, false},
        {"Luigi's turn", {{0x0DB3, 1}}, true},
        {"a third player", {{0x0DB3, 2}}, false},
        {"the last game mode", {{0x0100, 0x29}}, true},
        {"a game mode past the last", {{0x0100, 0x2A}}, false},
        {"time 999", {{0x0F31, 9}, {0x0F32, 9}, {0x0F33, 9}}, true},
        {"hundreds above 9", {{0x0F31, 10}}, false},
        {"tens above 9", {{0x0F32, 10}}, false},
        {"units above 9", {{0x0F33, 0xE7}}, false},
        {"every palace on", {{0x1F27, 1}, {0x1F28, 1}, {0x1F29, 1}, {0x1F2A, 1}}, true},
        {"green flag 2", {{0x1F27, 2}}, false},
        {"yellow flag 2", {{0x1F28, 2}}, false},
        {"blue flag 2", {{0x1F29, 2}}, false},
        {"red flag 2", {{0x1F2A, 2}}, false},
    };
    for (const Case& c : cases) {
        Bytes ram = GameRam();
        for (const auto& [address, value] : c.changes)
            ram[address] = value;
        EXPECT_EQ(SaveState::WorkRamLooksLikeGame(Reader(ram)), c.looksLikeGame) << c.name;
    }
}

// A state whose RAM ends before the routine (a short ZSNES state) does not
// look like the game's; the check does not throw.
TEST(GameCheck, RamTooShortForTheRoutineIsNotTheGames)
{
    Bytes ram = GameRam();
    ram.resize(0x18000 + 386);
    EXPECT_FALSE(SaveState::WorkRamLooksLikeGame(Reader(ram)));
}

// One save file: data bytes 0, 1, ..., 140 (sum $268E) and the word $33CC
// that makes the total $5A5A.
Bytes SaveFile()
{
    Bytes file(143);
    for (std::size_t i = 0; i < 141; ++i)
        file[i] = static_cast<std::uint8_t>(i);
    file[141] = 0xCC;
    file[142] = 0x33;
    return file;
}

void Put(Bytes& battery, std::size_t at, const Bytes& file)
{
    std::copy(file.begin(), file.end(), battery.begin() + static_cast<std::ptrdiff_t>(at));
}

TEST(GameCheck, BatteryRamOfTheGameOrNot)
{
    const Bytes good = SaveFile();
    Bytes bad = good;
    bad[70] ^= 0x01;
    Bytes badWord = good;
    badWord[142] = 0x34;
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, Bytes>> files;  // over zeros
        bool looksLikeGame;
    };
    const Case cases[] = {
        {"empty", {}, true},
        {"file 1 and its backup", {{0x000, good}, {0x1AD, good}}, true},
        {"all three files",
         {{0x000, good}, {0x08F, good}, {0x11E, good}, {0x1AD, good}, {0x23C, good}, {0x2CB, good}},
         true},
        {"file 2, main copy only", {{0x08F, good}}, true},
        {"file 3, backup only", {{0x2CB, good}}, true},
        {"file 1 damaged, backup good", {{0x000, bad}, {0x1AD, good}}, true},
        {"file 1 good, backup damaged", {{0x000, good}, {0x1AD, bad}}, true},
        {"file 1 damaged in both", {{0x000, bad}, {0x1AD, bad}}, false},
        {"file 2 damaged, no backup", {{0x08F, bad}}, false},
        {"file 3's word wrong", {{0x11E, badWord}}, false},
        {"file 3's backup alone damaged", {{0x2CB, bad}}, false},
    };
    for (const Case& c : cases) {
        Bytes battery(2048, 0);
        for (const auto& [at, file] : c.files)
            Put(battery, at, file);
        EXPECT_EQ(SaveState::BatteryRamLooksLikeGame(battery), c.looksLikeGame) << c.name;
    }
}

// A battery RAM never written by the game holds the emulator's fill; a
// battery RAM of another size is not the game's.
TEST(GameCheck, BatteryRamFillAndSize)
{
    EXPECT_TRUE(SaveState::BatteryRamLooksLikeGame(Bytes(2048, 0xFF)));
    EXPECT_FALSE(SaveState::BatteryRamLooksLikeGame(Bytes(2047, 0)));
    // 8 KiB of another cartridge; the game's 2 KiB in a 128 KiB buffer.
    Bytes eight(8192, 0);
    eight[5000] = 0x42;
    EXPECT_FALSE(SaveState::BatteryRamLooksLikeGame(eight));
    Bytes buffer(0x20000, 0x60);
    std::fill(buffer.begin(), buffer.begin() + 2048, 0);
    const Bytes file = SaveFile();
    std::copy(file.begin(), file.end(), buffer.begin());
    EXPECT_TRUE(SaveState::BatteryRamLooksLikeGame(buffer));
    Bytes random(2048);
    for (std::size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<std::uint8_t>(i * 37 + 11);
    EXPECT_FALSE(SaveState::BatteryRamLooksLikeGame(random));
    // Another game's 2 KiB: text where the files would be.
    Bytes text(2048, 0);
    const std::string words = "HIGH SCORES 0012400 ACE";
    std::copy(words.begin(), words.end(), text.begin() + 0x10);
    EXPECT_FALSE(SaveState::BatteryRamLooksLikeGame(text));
}

}  // namespace
