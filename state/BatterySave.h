#pragma once

// The game's battery save: the cartridge's 2 KiB of battery RAM, as every
// emulator writes it to a file of its own (raw, no header).
//
// Super Mario World keeps three save files there (the file-select screen's
// A, B and C), 143 bytes each at 0x000, 0x08F and 0x11E, and a backup copy
// of each 3 * 143 bytes further on (0x1AD, 0x23C, 0x2CB); the rest of the
// 2 KiB is unused. A save file is 141 bytes of progress and a little-endian
// checksum word (SMWDisX, bank_00.asm, SaveTheGame and rammap.asm, SaveData):
// - the 141 bytes are the image the game keeps in work RAM at $1F49-$1FD5
//   (SaveDataBuffer), itself the copy of the live progress $1EA2-$1F2E the
//   save prompt takes (CODE_049037, CODE_048F87): byte i of a file is the
//   image of $1EA2 + i, e.g. byte 0x8C the exits count ($1F2E,
//   SaveDataExitCount) and 0x85-0x88 the four switch palaces ($1F27-$1F2A);
// - the word is $5A5A minus the sum of the 141 bytes, so that the bytes and
//   the word add up to $5A5A in 16 bits (VerifySaveFile). SaveTheGame writes
//   the main copy, then the backup; VerifySaveFile takes the main copy when
//   it adds up, else the backup when that does, else the file counts as
//   empty.
//
// An empty file is one neither copy of which adds up: the game has no other
// mark for it. Its file-select screen shows such a file as empty and starts
// a new game there (DrawFileExitCount: "If this file is corrupted, show it
// as empty"); its erase (GM09FileDelete) only sets both copies' 143 bytes
// to 0, which never add up; a file never saved holds whatever the emulator
// first put in the battery RAM: 0xFF (bsnes-mercury, Mednafen's snes
// module, ares), 0x00 (Mednafen's snes_faust), 0x60 (Snes9x,
// SRAMInitialValue), random bytes (Mesen 2's default, RamPowerOnState
// Random). A file that is neither empty nor in use does not
// exist, so a damaged file counts as empty too, as the game counts it. The
// battery save is recognised when it is exactly 2,048 bytes and at least one
// file adds up in either copy.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "state/StateBasics.h"
#include "state/SaveStateLayout.h"

namespace SaveState {

inline constexpr std::size_t BatterySaveSize = 2048;
inline constexpr std::size_t SaveFileCount = 3;
// One copy of a save file: the progress and the checksum word.
inline constexpr std::size_t SaveFileSize = 143;
inline constexpr std::size_t SaveFileDataSize = 141;
// Where the backup copies start.
inline constexpr std::size_t SaveFileBackups = SaveFileCount * SaveFileSize;
// What every valid copy adds up to.
inline constexpr std::uint16_t SaveFileSum = 0x5A5A;
// A save file is the image of the work RAM's progress (Progress, the live
// bytes, and ProgressImage, the image the game saves; SaveStateLayout.h).
// Byte of a save file holding the exits count.
inline constexpr std::size_t SaveFileExits = 0x8C;

// One save file's copies, as VerifySaveFile finds them.
enum class SaveFileStatus {
    Valid,       // the main copy adds up
    BackupOnly,  // the main copy does not, the backup does
    Empty,       // neither adds up: erased, never saved or damaged
};

// A file in use, for the list of a battery save's entries.
struct SaveFileInUse {
    // 0, 1, 2 for A, B, C.
    std::size_t index;
    // "A", "B", "C": the entry's name.
    std::string name;
    // Where the copy the game loads starts (main when valid, else backup).
    std::size_t copyOffset;
    // Exits count (byte 0x8C of that copy).
    std::uint8_t exits;
};

// Where copy (0: main, 1: backup) of file index starts.
constexpr std::size_t SaveFileOffset(std::size_t index, int copy)
{
    return (copy == 0 ? 0 : SaveFileBackups) + index * SaveFileSize;
}

// Whether the 143-byte copy at offset adds up as VerifySaveFile wants.
bool SaveFileCopyValid(ByteSpan battery, std::size_t offset);
SaveFileStatus SaveFileStatusOf(ByteSpan battery, std::size_t index);

// Whether raw is the game's battery save: exactly 2,048 bytes, at least one
// file valid (either copy).
bool IsBatterySave(ByteSpan raw);
// The files in use, A before B before C. Throws EStateFormat when raw is no
// battery save.
std::vector<SaveFileInUse> SaveFilesInUse(ByteSpan raw);

// The byte of a save file that holds a work-RAM address: live $1EA2+i and
// image $1F49+i are both byte i (0 to 140). std::nullopt for any other.
std::optional<std::size_t> SaveFileByte(std::uint32_t address);

// One byte of a save file changed: byte (0-140) gets value.
struct SaveFileWrite {
    std::size_t byte;
    std::uint8_t value;
};

// The battery save with file index changed: the copy the game loads, the
// writes applied in order, goes into the main copy and the backup, each with
// its checksum made right; every other byte as it was. Throws EStateFormat
// when raw is no battery save or that file is not in use.
ByteVector WriteSaveFile(ByteSpan raw, std::size_t index, std::span<const SaveFileWrite> writes);

// The emulator that keeps a battery save under this name, where the name or
// its folders tell it; std::nullopt where they do not (a bare "<rom>.srm"
// beside the ROM is written by ZSNES, Snes9x and bsnes alike):
// - higan: "save.ram" in the game's folder;
// - ares: "<rom>.ram";
// - Mednafen: "<rom>.<32 hex digits>.srm", in its "sav" folder;
// - Mesen 2: "<rom>.srm" in the "Saves" folder of its home ("Mesen2"; a
//   "Saves" folder alone does not tell it: Snes9x for Windows has one too);
// - RetroArch: "<rom>.srm" in its "saves" folder (or a core's folder in it);
// - Snes9x: "<rom>.srm" in its "sram" folder;
// - ZSNES: "<rom>.srm" in its ".zsnes" or "zsnes" folder;
// - bsnes: "<rom>.srm" in a folder named "bsnes".
std::optional<Emulator> BatterySaveEmulator(const std::filesystem::path& fileName);

}  // namespace SaveState
