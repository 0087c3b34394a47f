// The game's battery save (state/BatterySave, and CommandFile opening it):
// recognition by content, the files in use, reads of the chosen file's
// progress, writes into both copies with their checksums, all or nothing,
// and the emulator told by the name. Real files in a temporary folder.
// Standard C++ and GoogleTest: also built for Windows.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "state/BatterySave.h"
#include "state/CommandFile.h"
#include "state/CommandStep.h"
#include "state/StreamErrors.h"
#include "tests/support/SampleStates.h"
#include "tests/support/StateFile.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using SaveState::CommandFile;
using SaveState::Emulator;

// --- Building battery saves by hand -----------------------------------------

constexpr std::size_t Size = 2048;
constexpr std::size_t FileSize = 143;
// Main copies of A, B, C, then their backups.
constexpr std::array<std::size_t, 3> Main{0x000, 0x08F, 0x11E};
constexpr std::array<std::size_t, 3> Backup{0x1AD, 0x23C, 0x2CB};


// What one copy holds.
enum class Copy {
    Zeros,   // as the game's erase leaves it
    Fill,    // the emulator's first value throughout (0xFF here)
    Saved,   // 141 bytes and a checksum that adds up
    Broken,  // the saved bytes with the checksum one off
};

// A file's 141 bytes: a pattern of its own, exits and a palace set.
Bytes Progress(std::size_t file, std::uint8_t exits)
{
    Bytes data(141);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>((i * 7 + file * 31) & 0x3F);
    data[0x8C] = exits;
    return data;
}

// The test's own checksum: $5A5A minus the sum, little-endian.
void PutCopy(Bytes& battery, std::size_t offset, const Bytes& data, int off)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < 141; ++i) {
        battery[offset + i] = data[i];
        sum += data[i];
    }
    const unsigned check = (0x5A5Au - sum + static_cast<unsigned>(off)) & 0xFFFFu;
    battery[offset + 141] = static_cast<std::uint8_t>(check & 0xFF);
    battery[offset + 142] = static_cast<std::uint8_t>(check >> 8);
}

void SetCopy(Bytes& battery, std::size_t offset, Copy copy, const Bytes& data)
{
    switch (copy) {
    case Copy::Zeros:
        std::fill_n(battery.begin() + static_cast<std::ptrdiff_t>(offset), FileSize, 0x00);
        break;
    case Copy::Fill:
        std::fill_n(battery.begin() + static_cast<std::ptrdiff_t>(offset), FileSize, 0xFF);
        break;
    case Copy::Saved:
        PutCopy(battery, offset, data, 0);
        break;
    case Copy::Broken:
        PutCopy(battery, offset, data, 1);
        break;
    }
}

struct FileCopies {
    Copy main;
    Copy backup;
};

// A battery save of three files, the unused rest 0xFF. File i's progress is
// Progress(i, exits[i]); a backup that is saved but differs from its main
// copy has 10 more exits (so that a read shows which copy it took).
Bytes Battery(const std::array<FileCopies, 3>& files, std::array<std::uint8_t, 3> exits = {11, 22, 33})
{
    Bytes battery(Size, 0xFF);
    for (std::size_t i = 0; i < 3; ++i) {
        SetCopy(battery, Main[i], files[i].main, Progress(i, exits[i]));
        const std::uint8_t backupExits =
            files[i].main == Copy::Saved ? exits[i] : static_cast<std::uint8_t>(exits[i] + 10);
        SetCopy(battery, Backup[i], files[i].backup, Progress(i, backupExits));
    }
    return battery;
}

constexpr FileCopies Saved{Copy::Saved, Copy::Saved};
constexpr FileCopies Erased{Copy::Zeros, Copy::Zeros};
constexpr FileCopies NeverSaved{Copy::Fill, Copy::Fill};
constexpr FileCopies BackupOnly{Copy::Broken, Copy::Saved};

void WriteBytes(const fs::path& path, const Bytes& bytes)
{
    StateFile::Write(path, std::string(bytes.begin(), bytes.end()));
}

Bytes ReadBytes(const fs::path& path)
{
    const std::string text = StateFile::Read(path);
    return Bytes(text.begin(), text.end());
}

// --- Recognition ------------------------------------------------------------

struct RecognitionCase {
    const char* name;
    Bytes file;
    // Entries offered, with their exits; empty: refused.
    std::vector<std::string> entries;
    std::vector<std::uint8_t> exits;
};

TEST(BatterySave, RecognisedByItsFilesAlone)
{
    Bytes withTrailer = Battery({Saved, Erased, Erased});
    withTrailer.push_back(0xFF);
    Bytes shortened = Battery({Saved, Erased, Erased});
    shortened.pop_back();
    // The checksum word read big-endian would add up; little-endian it does not.
    Bytes swapped = Battery({Saved, Erased, Erased});
    std::swap(swapped[Main[0] + 141], swapped[Main[0] + 142]);
    std::swap(swapped[Backup[0] + 141], swapped[Backup[0] + 142]);
    // Files B and C never saved under an emulator that fills the battery RAM
    // with random bytes at first (Mesen 2).
    Bytes randomFill = Battery({Saved, Erased, Erased});
    for (std::size_t i = Main[1]; i < Main[1] + 2 * FileSize; ++i)
        randomFill[i] = static_cast<std::uint8_t>(i * 73 + 41);
    for (std::size_t i = Backup[1]; i < Backup[1] + 2 * FileSize; ++i)
        randomFill[i] = static_cast<std::uint8_t>(i * 151 + 7);
    // Snes9x's first value in the files never saved.
    Bytes snes9x = Battery({NeverSaved, Saved, Erased});
    std::fill_n(snes9x.begin() + static_cast<std::ptrdiff_t>(Main[0]), FileSize, 0x60);
    std::fill_n(snes9x.begin() + static_cast<std::ptrdiff_t>(Backup[0]), FileSize, 0x60);

    const std::vector<RecognitionCase> cases{
        {"A saved, B and C erased", Battery({Saved, Erased, Erased}), {"A"}, {11}},
        {"C saved, A never saved, B erased", Battery({NeverSaved, Erased, Saved}), {"C"}, {33}},
        {"all three saved", Battery({Saved, Saved, Saved}), {"A", "B", "C"}, {11, 22, 33}},
        {"B's main copy broken, its backup read", Battery({Saved, BackupOnly, NeverSaved}), {"A", "B"}, {11, 32}},
        {"A's main copy erased, its backup read", Battery({FileCopies{Copy::Zeros, Copy::Saved}, Erased, Erased}),
         {"A"}, {21}},
        {"main valid, backup broken", Battery({FileCopies{Copy::Saved, Copy::Broken}, Erased, Erased}), {"A"}, {11}},
        {"B: both copies broken, shown empty", Battery({Saved, FileCopies{Copy::Broken, Copy::Broken}, Saved}),
         {"A", "C"}, {11, 33}},
        {"B and C random", randomFill, {"A"}, {11}},
        {"Snes9x's 0x60 in A", snes9x, {"B"}, {22}},
        {"no file in use (all erased)", Battery({Erased, Erased, Erased}), {}, {}},
        {"no file in use (never saved)", Battery({NeverSaved, NeverSaved, NeverSaved}), {}, {}},
        {"no file in use (all broken)",
         Battery({FileCopies{Copy::Broken, Copy::Broken}, FileCopies{Copy::Broken, Copy::Zeros},
                  FileCopies{Copy::Fill, Copy::Broken}}),
         {}, {}},
        {"checksum word swapped", swapped, {}, {}},
        {"a byte more", withTrailer, {}, {}},
        {"a byte less", shortened, {}, {}},
        {"2 KiB of zeros", Bytes(Size, 0x00), {}, {}},
    };
    for (const RecognitionCase& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path path = folder.path() / "Super Mario World.srm";
        WriteBytes(path, c.file);
        if (c.entries.empty()) {
            EXPECT_THROW(CommandFile(path, CommandFile::Access::Read), SaveState::ENotAState);
            EXPECT_THROW(SaveState::DecodedState(c.file), SaveState::EStateFormat);
            continue;
        }
        CommandFile save(path, CommandFile::Access::Read);
        EXPECT_TRUE(save.IsBatterySave());
        EXPECT_EQ(save.entries(), c.entries);
        EXPECT_EQ(save.SaveFileExits(), c.exits);
        EXPECT_EQ(save.entry(), 0u);
        EXPECT_EQ(save.writeMode(), SaveState::WriteMode::Replace);
        EXPECT_EQ(save.BatteryRam(), std::nullopt);
    }
}

// A save state of every container stays a state: none is taken for a battery
// save, and none has its files.
TEST(BatterySave, StatesStayStates)
{
    for (const Samples::Sample& sample : Samples::All()) {
        SCOPED_TRACE(sample.name);
        TemporaryFolder folder;
        const fs::path path = folder.path() / sample.fileName;
        WriteBytes(path, sample.build(Bytes(SaveState::WorkRamSize, 0x00)));
        CommandFile state(path, CommandFile::Access::Read);
        EXPECT_FALSE(state.IsBatterySave());
        EXPECT_TRUE(state.SaveFileExits().empty());
        EXPECT_TRUE(state.HoldsAddress(0x0DBE));
    }
}

// --- Reading ----------------------------------------------------------------

TEST(BatterySave, ReadsTheChosenFilesProgress)
{
    TemporaryFolder folder;
    const fs::path path = folder.path() / "game.srm";
    Bytes file = Battery({Saved, BackupOnly, Saved});
    // Palaces: A green and red, B (backup) yellow and blue, C none.
    file[Main[0] + 0x85] = 1, file[Main[0] + 0x86] = 0, file[Main[0] + 0x87] = 0, file[Main[0] + 0x88] = 1;
    PutCopy(file, Main[0], Bytes(file.begin(), file.begin() + 141), 0);
    Bytes b(file.begin() + Backup[1], file.begin() + Backup[1] + 141);
    b[0x85] = 0, b[0x86] = 1, b[0x87] = 1, b[0x88] = 0;
    PutCopy(file, Backup[1], b, 0);
    Bytes c(file.begin() + Main[2], file.begin() + Main[2] + 141);
    c[0x85] = c[0x86] = c[0x87] = c[0x88] = 0;
    PutCopy(file, Main[2], c, 0);
    WriteBytes(path, file);

    struct Read {
        std::uint32_t address;
        std::array<std::uint8_t, 3> byFile;  // A, B, C
    };
    const std::vector<Read> reads{
        {0x1F2E, {11, 32, 33}},  // exits, live
        {0x1FD5, {11, 32, 33}},  // exits, image
        {0x1F27, {1, 0, 0}},     {0x1F28, {0, 1, 0}}, {0x1F29, {0, 1, 0}}, {0x1F2A, {1, 0, 0}},
        {0x1FCE, {1, 0, 0}},     {0x1FCF, {0, 1, 0}}, {0x1FD0, {0, 1, 0}}, {0x1FD1, {1, 0, 0}},
        {0x1EA2, {0x00, 0x1F, 0x3E}},  // first byte, live and image
        {0x1F49, {0x00, 0x1F, 0x3E}},
        {0x1EA3, {0x07, 0x26, 0x05}},
    };
    for (std::size_t entry = 0; entry < 3; ++entry) {
        CommandFile save(path, CommandFile::Access::Read, entry);
        for (const Read& read : reads) {
            SCOPED_TRACE(::testing::Message() << "file " << entry << ", $" << std::hex << read.address);
            EXPECT_EQ(save.ReadRam(read.address), read.byFile[entry]);
            EXPECT_TRUE(save.HoldsAddress(read.address));
        }
        // Just outside the progress and its image, and a state's fields.
        for (const std::uint32_t address : {0x1EA1u, 0x1F2Fu, 0x1F48u, 0x1FD6u, 0x0DBEu, 0x0F31u, 0x1B87u}) {
            SCOPED_TRACE(::testing::Message() << "$" << std::hex << address);
            EXPECT_FALSE(save.HoldsAddress(address));
            EXPECT_THROW(save.ReadRam(address), EReadError);
        }
    }
    EXPECT_THROW(CommandFile(path, CommandFile::Access::Read, 3), SaveState::ENotAState);
}

// --- Writing ----------------------------------------------------------------

TEST(BatterySave, WriteGoesIntoBothCopiesWithTheirChecksums)
{
    // File B with every byte 0 but the exits: the checksum is a literal.
    Bytes file = Battery({Saved, Saved, NeverSaved});
    Bytes zero(141, 0x00);
    zero[0x8C] = 0x05;
    PutCopy(file, Main[1], zero, 0);
    PutCopy(file, Backup[1], zero, 0);

    struct WriteCase {
        const char* name;
        std::vector<SaveState::RamWrite> writes;
    };
    const std::vector<WriteCase> cases{
        {"live addresses", {{0x1F2E, 0x60}, {0x1F28, 0x01}}},
        {"image addresses", {{0x1FD5, 0x60}, {0x1FCF, 0x01}}},
        {"both, as the editor writes them", {{0x1F2E, 0x60}, {0x1FD5, 0x60}, {0x1F28, 0x01}, {0x1FCF, 0x01}}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path path = folder.path() / "game.srm";
        WriteBytes(path, file);
        {
            CommandFile save(path, CommandFile::Access::ReadWrite, 1);
            save.WriteRam(c.writes);
            EXPECT_EQ(save.ReadRam(0x1F2E), 0x60);
            EXPECT_EQ(save.ReadRam(0x1F28), 0x01);
        }
        Bytes expected = file;
        for (const std::size_t copy : {Main[1], Backup[1]}) {
            expected[copy + 0x8C] = 0x60;
            expected[copy + 0x86] = 0x01;
            // $5A5A - ($60 + $01) = $59F9
            expected[copy + 141] = 0xF9;
            expected[copy + 142] = 0x59;
        }
        EXPECT_EQ(ReadBytes(path), expected);
        CommandFile again(path, CommandFile::Access::Read, 1);
        EXPECT_EQ(again.SaveFileExits(), (std::vector<std::uint8_t>{11, 0x60}));
    }
}

// A file the game would load from its backup is written whole: the backup's
// bytes with the change, in both copies (as the game's own load mends it).
TEST(BatterySave, WriteMendsABrokenMainCopy)
{
    TemporaryFolder folder;
    const fs::path path = folder.path() / "game.srm";
    const Bytes file = Battery({Erased, Erased, BackupOnly});
    WriteBytes(path, file);
    {
        CommandFile save(path, CommandFile::Access::ReadWrite);
        ASSERT_EQ(save.entries(), std::vector<std::string>{"C"});
        save.WriteRam({{0x1F2A, 0x01}});
    }
    const Bytes now = ReadBytes(path);
    Bytes expected = file;
    Bytes data = Progress(2, 43);
    data[0x88] = 0x01;
    PutCopy(expected, Main[2], data, 0);
    PutCopy(expected, Backup[2], data, 0);
    EXPECT_EQ(now, expected);
}

// --- All or nothing ---------------------------------------------------------

TEST(BatterySave, ABatchWithAnAddressOutsideWritesNothing)
{
    TemporaryFolder folder;
    const fs::path path = folder.path() / "game.srm";
    const Bytes file = Battery({Saved, Saved, Erased});
    WriteBytes(path, file);
    {
        CommandFile save(path, CommandFile::Access::ReadWrite);
        EXPECT_THROW(save.WriteRam({{0x1F2E, 0x60}, {0x0DBE, 0x09}}), EWriteError);
        EXPECT_THROW(save.WriteRam({{0x1F2E, 0x60}, {0x1F2F, 0x09}}), EWriteError);
        EXPECT_EQ(save.ReadRam(0x1F2E), 11);
    }
    EXPECT_EQ(ReadBytes(path), file);
}

// Replacing the content (a backup put back) takes a battery save for a
// battery save and nothing else. (The file is read with the hold let go:
// Windows lets nobody else at a held file.)
TEST(BatterySave, OnlyABatterySaveTakesABatterySavesPlace)
{
    TemporaryFolder folder;
    const fs::path path = folder.path() / "game.srm";
    const Bytes file = Battery({Saved, Erased, Erased});
    WriteBytes(path, file);
    const Samples::Sample& sample = Samples::All().front();
    const Bytes state = sample.build(Bytes(SaveState::WorkRamSize, 0x00));
    {
        CommandFile save(path, CommandFile::Access::ReadWrite);
        EXPECT_THROW(save.WriteWholeFile(state), SaveState::ENotAState);
    }
    EXPECT_EQ(ReadBytes(path), file);
    const Bytes other = Battery({Erased, Saved, Saved});
    {
        CommandFile save(path, CommandFile::Access::ReadWrite);
        save.WriteWholeFile(other);
        EXPECT_EQ(save.entries(), (std::vector<std::string>{"B", "C"}));
    }
    EXPECT_EQ(ReadBytes(path), other);

    const fs::path statePath = folder.path() / sample.fileName;
    WriteBytes(statePath, state);
    {
        CommandFile stateFile(statePath, CommandFile::Access::ReadWrite);
        EXPECT_THROW(stateFile.WriteWholeFile(file), SaveState::ENotAState);
    }
    EXPECT_EQ(ReadBytes(statePath), state);
}

#ifndef _WIN32

std::function<void(SaveState::CommandStep)> stepAction;

void RunStep(SaveState::CommandStep step, int)
{
    if (stepAction)
        stepAction(step);
}

class BatterySaveSteps : public ::testing::Test {
protected:
    void SetUp() override { SaveState::SetCommandStepHook(RunStep); }
    void TearDown() override
    {
        SaveState::SetCommandStepHook(nullptr);
        stepAction = nullptr;
    }
};

// The emulator writes the battery save while Kestrove saves: its bytes stay,
// none of Kestrove's go in, and the file still reads as the emulator wrote it.
TEST_F(BatterySaveSteps, AnEmulatorsWriteMeanwhileWins)
{
    TemporaryFolder folder;
    const fs::path path = folder.path() / "game.srm";
    WriteBytes(path, Battery({Saved, Saved, Erased}));
    const Bytes emulators = Battery({Saved, Saved, Saved}, {12, 23, 34});
    CommandFile save(path, CommandFile::Access::ReadWrite, 1);
    stepAction = [&](SaveState::CommandStep step) {
        if (step == SaveState::CommandStep::Replace)
            WriteBytes(path, emulators);
    };
    EXPECT_THROW(save.WriteRam({{0x1F2E, 0x60}}), SaveState::EChangedMeanwhile);
    stepAction = nullptr;
    EXPECT_EQ(ReadBytes(path), emulators);
}

// A file the emulator rewrote while a question was open, file A erased
// meanwhile: the chosen file B is followed by its name.
TEST_F(BatterySaveSteps, TheChosenFileIsFollowedByItsName)
{
    TemporaryFolder folder;
    const fs::path path = folder.path() / "game.srm";
    WriteBytes(path, Battery({Saved, Saved, Saved}));
    CommandFile save(path, CommandFile::Access::ReadWrite, 1);
    save.Release();
    WriteBytes(path, Battery({Erased, Saved, Saved}, {11, 44, 33}));
    save.Reacquire();
    EXPECT_EQ(save.entries(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(save.entry(), 0u);
    EXPECT_EQ(save.ReadRam(0x1F2E), 44);
    save.WriteRam({{0x1F2E, 0x45}});
    const Bytes now = ReadBytes(path);
    EXPECT_EQ(now[Main[1] + 0x8C], 0x45);
    EXPECT_EQ(now[Backup[1] + 0x8C], 0x45);
    EXPECT_EQ(now[Main[2] + 0x8C], 33);
}

#endif

// --- The emulator, from the name ---------------------------------------------

TEST(BatterySave, EmulatorToldByTheNameOrFolder)
{
    struct NameCase {
        const char* path;
        std::optional<Emulator> emulator;
    };
    const std::vector<NameCase> cases{
        {"/home/u/Emulation/Super Famicom/Super Mario World.sfc/save.ram", Emulator::Higan},
        {"/home/u/roms/Super Mario World.ram", Emulator::Ares},
        {"/home/u/.mednafen/sav/Super Mario World.cdc8ea7d21b6d3f5d4c25ec4e1a48b67.srm", Emulator::Mednafen},
        {"/home/u/.mednafen/sav/smw.srm", Emulator::Mednafen},
        {"/home/u/.config/retroarch/saves/Super Mario World.srm", Emulator::RetroArch},
        {"/home/u/.config/retroarch/saves/Snes9x/Super Mario World.srm", Emulator::RetroArch},
        {"/home/u/.config/Mesen2/Saves/Super Mario World.srm", Emulator::Mesen},
        {"C:/Users/u/Documents/Mesen2/Saves/Super Mario World.srm", Emulator::Mesen},
        {"D:/Games/Emulators/Saves/Super Mario World.srm", std::nullopt},
        {"/home/u/.snes9x/sram/Super Mario World.srm", Emulator::Snes9x},
        {"/home/u/.zsnes/Super Mario World.srm", Emulator::Zsnes},
        {"/home/u/roms/Super Mario World.srm", std::nullopt},
        {"/home/u/roms/Super Mario World.sav", std::nullopt},
        {"Super Mario World.srm", std::nullopt},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SaveState::BatterySaveEmulator(c.path), c.emulator);
    }
}

}  // namespace
