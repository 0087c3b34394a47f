#pragma once

// The one state file the editor has open: its name, resolved once; the state
// chosen in a file of several, found again by its name; the values as the
// game will use them next, and the baseline a save compares with; the
// other-game confirmation; the backup before the first write, and the
// restore. Every command holds the file for its whole length, and lets it go
// only while a question is open: held again afterwards, it must be the same
// file, and what the question was about is compared again.
//
// No widgets: the window turns texts into values, calls one command, and
// shows what it returns.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "state/CommandFile.h"
#include "state/FieldTransfer.h"
#include "state/GameCopies.h"

namespace SaveState {

// The questions a command may ask, each while the file is let go.
enum class Question {
    // The state does not look like Super Mario World's: write anyway?
    OtherGame,
    // Another program changed shown values since they were loaded: write
    // the window's values over them?
    OverwriteNewer,
    // Put the file back as it was before Kestrove's first write?
    Restore,
    // The same, when the file at the name is no longer what Kestrove last
    // wrote (another program wrote it, or another file took the name).
    RestoreChanged,
};

// Answers a question: true for yes.
using Ask = std::function<bool(Question)>;

// Chooses one of the states of a file that holds several (their names, the
// one written last first in line; a battery save's files with their exits
// counts); std::nullopt to open none.
using Choose = std::function<std::optional<std::size_t>(const std::vector<std::string>& entries, std::size_t current,
                                                        const std::vector<std::uint8_t>& exits)>;

// What a command did.
enum class Outcome {
    Written,  // the file holds the command's bytes
    NothingToWrite,  // nothing changed: the file was not touched
    Declined,  // "no" to writing into a state unlike the game's: nothing written
    KeptNewer,  // "no" to overwriting another program's values: nothing written, its values loaded
    NotOnMap,  // the game's save dialog asked for outside the map: nothing written
};

// What a change on disk means for the window.
enum class DiskChange {
    None,  // nothing the window shows changed (Kestrove's own write, another byte)
    Reloaded,  // new values loaded: the window shows them
    Pending,  // changed while edits are pending: the next save asks
    Gone,  // removed or renamed away
    Unreadable,  // held by its writer or half written: the next change tells more
};

// The name led to another file when the question was answered: nothing was
// written.
class EReplacedDuringQuestion : public std::runtime_error {
public:
    explicit EReplacedDuringQuestion(const std::filesystem::path& fileName);
    const std::filesystem::path& fileName() const { return fileName_; }

private:
    std::filesystem::path fileName_;
};

// The chosen state is no longer in the file that held it.
class EEntryGone : public std::runtime_error {
public:
    EEntryGone(const std::filesystem::path& fileName, std::string entry);
    const std::filesystem::path& fileName() const { return fileName_; }
    const std::string& entry() const { return entry_; }

private:
    std::filesystem::path fileName_;
    std::string entry_;
};

class OpenState {
public:
    OpenState();
    ~OpenState();
    OpenState(const OpenState&) = delete;
    OpenState& operator=(const OpenState&) = delete;

    // Opens name (made absolute once): a file that is no state Kestrove
    // knows is refused (ENotAState) and the document stays as it was. A
    // file of several states asks choose (the file let go meanwhile); false
    // when it chose none. On success the document is this file, the chosen
    // state in it, its values loaded, nothing confirmed or backed up yet.
    // opened, when set, runs once the file is the document and before its
    // values are read (the window enables its controls there); a load that
    // fails part-way then throws with the fields read before it loaded.
    bool Open(const std::filesystem::path& name, const Choose& choose = {},
              const std::function<void()>& opened = {});

    bool isOpen() const { return !fileName_.empty(); }

    // The absolute name every command works on; empty before an open.
    const std::filesystem::path& fileName() const { return fileName_; }

    // What the file is, as the last open or load found it: a state, or the
    // game's battery save (whose entries are its files in use, "A" to "C",
    // with their exits counts; the emulator of a battery save means
    // nothing, BatterySaveEmulator tells it from the name).
    bool isBatterySave() const { return batterySave_; }
    const std::vector<std::uint8_t>& exits() const { return exits_; }
    Emulator emulator() const { return emulator_; }
    std::string romName() const { return romName_; }
    // The states the file holds (one empty name for most formats) and the
    // chosen one's place among them.
    const std::vector<std::string>& entries() const { return entries_; }
    std::size_t entry() const { return entry_; }

    // The fields as the file held them at the last load, save or reload:
    // what the window shows, and what a save compares the file with. A
    // field a load could not read has no value.
    const FieldBytes& fields() const { return fields_; }
    // What keeps an edit of the field from taking effect in the moment the
    // state was made (the time outside a level, "no Yoshi" while Mario
    // rides him): such a value is not written.
    Blocked blocked(FieldId id) const;

    // Reads the fields afresh (the window shows them as the result of a
    // command, not as an edit).
    void Reload();

    // Writes values (a field without a value keeps its bytes) into every
    // copy the game keeps, all or nothing. Asks OtherGame before the first
    // write into a state unlike the game's, OverwriteNewer when another
    // program changed the fields since they were loaded. Afterwards, and
    // when it throws, fields() is what the file holds now.
    Outcome Save(const FieldValues& values, const Ask& ask);
    // A one-shot flag (a block, the game's save dialog), written at once.
    Outcome WriteFlag(FlagId flag, const Ask& ask);

    // Whether a restore has something to put back: Kestrove wrote into the
    // file since it was opened.
    bool canRestore() const { return restorable_; }
    // Puts the chosen state back as it was before Kestrove's first write
    // since the file was opened (in a file of several states, that one
    // alone), after the question Restore (or RestoreChanged when the file
    // is no longer what Kestrove last wrote); what the file holds now is
    // backed up first.
    Outcome Restore(const Ask& ask);

    // The file changed on disk (a watcher said so): reloads when no edits
    // are pending, else only says so.
    DiskChange Refresh(bool editsPending);

private:
    // Holds the file for one command, at the chosen state (found by its
    // name: the emulator may have written the states anew).
    std::unique_ptr<CommandFile> Hold(CommandFile::Access access);
    // Lets file go while ask answers question, then holds it again; the
    // name must still lead to the same file.
    bool AskReleased(CommandFile& file, Question question, const Ask& ask) const;
    // The other-game confirmation, once per opening.
    bool Confirm(CommandFile& file, const Ask& ask);
    // Before the first write since the file was opened: its backup.
    void BeforeWrite(CommandFile& file);
    // After a write: what Kestrove wrote, for the restore's question.
    void AfterWrite(CommandFile& file);
    void Load(const CommandFile& file);
    void Describe(const CommandFile& file);

    std::filesystem::path fileName_;
    // The chosen state of a file of several, by its name; none otherwise.
    std::optional<std::string> entryName_;
    bool batterySave_ = false;
    std::vector<std::uint8_t> exits_;
    Emulator emulator_ = Emulator::Zsnes;
    std::string romName_;
    std::vector<std::string> entries_;
    std::size_t entry_ = 0;
    FieldBytes fields_;
    Moment moment_;
    bool gameConfirmed_ = false;
    // The file as it was before Kestrove's first write since it was opened.
    std::vector<std::uint8_t> original_;
    bool restorable_ = false;
    // The file as Kestrove's last write left it.
    std::vector<std::uint8_t> lastWritten_;
};

}  // namespace SaveState
