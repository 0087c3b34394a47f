#pragma once

// The state file of one command: the name is resolved once, and every read
// and write of the command goes to that one file.
//
// Opening checks the type of what the name leads to before anything is
// opened for reading or writing (a FIFO, a socket or a device is never
// opened), opens that regular file, holds it exclusively (POSIX: flock;
// Windows: share mode 0) and recognises its content. The work RAM's bytes
// are then read from that file and changes written into it, all or nothing.
// What the content is comes from the one recognition in Formats
// (RecogniseHead for a ZSNES state, read byte by byte; DecodedState for any
// other, read whole).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "state/CommandStep.h"
#include "state/Formats.h"
#include "state/SaveStateLayout.h"
#include "state/StreamErrors.h"

namespace SaveState {

// The name leads to a file whose content is no state Kestrove knows.
// what() names the reason in English; the editor shows its own text.
class ENotAState : public std::runtime_error {
public:
    ENotAState(const std::filesystem::path& fileName, const std::string& reason);
    const std::filesystem::path& fileName() const { return fileName_; }

private:
    std::filesystem::path fileName_;
};

class CommandFile {
public:
    enum class Access { Read, ReadWrite };

    // Resolves fileName once and opens it as above. Throws EFOpenError
    // ("Cannot open file <name>") when the name does not lead to a regular
    // file or it cannot be opened or held, ENotAState when its content is
    // no known state.
    // entry: which state of a file holding several (std::nullopt: the one
    // the format opens by default).
    CommandFile(const std::filesystem::path& fileName, Access access, std::optional<std::size_t> entry = std::nullopt);
    ~CommandFile();
    CommandFile(const CommandFile&) = delete;
    CommandFile& operator=(const CommandFile&) = delete;

    const std::filesystem::path& fileName() const;
    Emulator emulator() const;
    Compression compression() const;
    WriteMode writeMode() const;
    // The states the file holds, by name (one empty name for most formats),
    // and the one this object works on.
    std::vector<std::string> entries() const;
    std::size_t entry() const;

    // The game's battery save (state/BatterySave.h) rather than a state:
    // its entries are the save files in use ("A", "B", "C"), the work RAM
    // it answers for is the chosen file's progress (live $1EA2-$1F2E and
    // its image $1F49-$1FD5, both byte i of the file); emulator() means
    // nothing for it (BatterySaveEmulator tells it from the name).
    bool IsBatterySave() const;
    // A battery save's exits count of each entry, in the order of entries();
    // empty for a state.
    std::vector<std::uint8_t> SaveFileExits() const;
    // Whether ReadRam and WriteRam take the address: a state's, below the
    // RAM it holds; a battery save's, the progress above.
    bool HoldsAddress(std::uint32_t address) const;

    // The work-RAM byte at address, as the file holds it now (a battery
    // save: the copy of the chosen file the game loads, main when it adds
    // up, else the backup). Throws EReadError for an address the file does
    // not hold.
    std::uint8_t ReadRam(std::uint32_t address) const;

    // The cartridge's battery RAM as the state keeps it; std::nullopt where
    // the format keeps none or Kestrove does not know where (an old ZSNES
    // state). Throws EReadError when it cannot be read.
    std::optional<std::vector<std::uint8_t>> BatteryRam() const;

    // The ROM's file name where the state records it (Snes9x's own states);
    // empty otherwise.
    std::string RomName() const;

    // Writes every byte or none: on POSIX, a plain container is written in
    // place (a failure part-way puts the old bytes back; where that fails
    // too, EIncompleteWrite); a compressed one is encoded again and replaces
    // the file (see Replace.h): through a new file with everything the old
    // one had, exchanged with it in one step, or, where a new file cannot
    // have all of that, written into the same file. Either way the file is
    // checked again right before it is replaced: EChangedMeanwhile when
    // another program wrote it since it was read, EReplaced when the name
    // leads to another file now (also found after an in-place write, whose
    // bytes are then taken back). On Windows a compressed state is replaced
    // by ReplaceFileW after the same checks (state/ReplaceWindows.cpp), and
    // the old file it moves aside must be the one read, unchanged, or it
    // goes back under the name.
    // A battery save is always replaced whole: the chosen file's main copy
    // and its backup both get the bytes, each copy's checksum made right.
    // Throws EWriteError ("Stream write error") or EFOpenError when nothing
    // was changed (also for an address the file does not hold).
    void WriteRam(const std::vector<RamWrite>& writes);

    // The file's bytes as they are stored (compressed or not).
    std::vector<std::uint8_t> ReadContent() const;
    // Puts content (a whole state file, e.g. one ReadContent gave) in the
    // file's place, all or nothing, the way WriteRam replaces a compressed
    // state (see Replace.h), with the same checks and exceptions. Content
    // that is no state is refused (ENotAState) and nothing changes.
    void WriteWholeFile(const std::vector<std::uint8_t>& content);

    // What a restore puts in the file's place (through WriteWholeFile) to
    // bring back the chosen state as `original` (a whole file, e.g. an
    // earlier ReadContent) holds it: `original` itself for a file of one
    // state; for a file of several (a bsnes .bsz), the file as it is now
    // with only the chosen state, found in `original` by its name, taken
    // from there byte for byte, every other state as it is now. Throws
    // ENotAState when `original` is no such file or holds no state of that
    // name (then nothing is to be restored).
    std::vector<std::uint8_t> ContentForRestore(const std::vector<std::uint8_t>& original) const;

    // For a question to the user: lets other programs at the file (drops
    // the hold) but keeps this file. Reacquire holds it again, checks that
    // the name still leads to this same file (EFOpenError, or EReplaced
    // when it now leads to another file) and reads its content afresh.
    void Release();
    void Reacquire();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace SaveState
