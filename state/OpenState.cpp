#include "state/OpenState.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "state/Backups.h"
#include "state/ExclusiveFile.h"
#include "state/GameCheck.h"
#include "state/GameCopies.h"

namespace SaveState {

namespace {

RamReader ReaderOf(const CommandFile& file)
{
    return [&file](std::uint32_t address) { return file.ReadRam(address); };
}

// The file at the state named name: as it is when that is its current
// state, else opened again where the state stands now (the emulator wrote
// the file anew since; bsnes puts the state it writes last); nullptr when
// the file no longer holds it.
std::unique_ptr<CommandFile> AtEntryNamed(std::unique_ptr<CommandFile> file, CommandFile::Access access,
                                          const std::string& name)
{
    const std::vector<std::string> entries = file->entries();
    if (file->entry() < entries.size() && entries[file->entry()] == name)
        return file;
    const auto found = std::find(entries.begin(), entries.end(), name);
    if (found == entries.end())
        return nullptr;
    const std::filesystem::path fileName = file->fileName();
    file.reset();
    return std::make_unique<CommandFile>(fileName, access, static_cast<std::size_t>(found - entries.begin()));
}

// The fields a file holds, as the window shows them: a battery save keeps
// only the levels passed of all of them (its block flags are never read).
FieldBytes Shown(const CommandFile& file)
{
    if (!file.IsBatterySave())
        return ReadFields(file);
    return {{FieldId::LevelsPassed, file.ReadRam(FieldOf(FieldId::LevelsPassed).address)}};
}

// Where a state was made; a battery save is the progress alone.
Moment MomentOfFile(const CommandFile& file)
{
    return file.IsBatterySave() ? Moment{} : MomentOf(ReaderOf(file));
}

}  // namespace

EReplacedDuringQuestion::EReplacedDuringQuestion(const std::filesystem::path& fileName)
    : std::runtime_error("The file " + Detail::MessageName(fileName) + " was replaced by another file while a question was open"),
      fileName_(fileName)
{
}

EEntryGone::EEntryGone(const std::filesystem::path& fileName, std::string entry)
    : std::runtime_error("The file " + Detail::MessageName(fileName) + " no longer holds the state " + entry),
      fileName_(fileName), entry_(std::move(entry))
{
}

OpenState::OpenState() = default;
OpenState::~OpenState() = default;

bool OpenState::Open(const std::filesystem::path& name, const Choose& choose, const std::function<void()>& opened)
{
    // Kept absolute: every later command finds the same file whatever the
    // current folder is.
    std::error_code error;
    std::filesystem::path fileName = std::filesystem::absolute(name, error);
    if (error || name.empty())
        fileName = name;

    // The check and the load read the one file the name led to.
    auto file = std::make_unique<CommandFile>(fileName, CommandFile::Access::Read);
    std::optional<std::string> entryName;
    if (const std::vector<std::string> entries = file->entries(); entries.size() > 1) {
        // A file of several states: one is chosen, the file let go meanwhile.
        const std::size_t current = file->entry();
        const std::vector<std::uint8_t> exits = file->SaveFileExits();
        file.reset();
        const std::optional<std::size_t> chosen = choose ? choose(entries, current, exits) : current;
        if (!chosen)
            return false;
        entryName = entries.at(*chosen);
        // Rewritten meanwhile, the file may hold its states in another order.
        file = AtEntryNamed(std::make_unique<CommandFile>(fileName, CommandFile::Access::Read, *chosen),
                            CommandFile::Access::Read, *entryName);
        if (!file)
            throw EEntryGone(fileName, *entryName);
    }

    fileName_ = std::move(fileName);
    entryName_ = std::move(entryName);
    gameConfirmed_ = false;
    original_.clear();
    lastWritten_.clear();
    restorable_ = false;
    Describe(*file);
    fields_.clear();
    if (opened)
        opened();
    Load(*file);
    return true;
}

void OpenState::Describe(const CommandFile& file)
{
    batterySave_ = file.IsBatterySave();
    exits_ = file.SaveFileExits();
    emulator_ = file.emulator();
    romName_ = file.RomName();
    entries_ = file.entries();
    entry_ = file.entry();
}

void OpenState::Load(const CommandFile& file)
{
    // What a load that stops at a failing field did not read has no value,
    // so that the next save asks before overwriting it.
    fields_.clear();
    if (file.IsBatterySave())
        fields_ = Shown(file);
    else
        ReadFields(file, fields_);
    moment_ = MomentOfFile(file);
}

Blocked OpenState::blocked(FieldId id) const
{
    return BlockedNow(id, moment_);
}

void OpenState::Reload()
{
    const std::unique_ptr<CommandFile> file = Hold(CommandFile::Access::Read);
    Load(*file);
}

std::unique_ptr<CommandFile> OpenState::Hold(CommandFile::Access access)
{
    if (!entryName_)
        return std::make_unique<CommandFile>(fileName_, access);
    std::unique_ptr<CommandFile> file;
    try {
        file = std::make_unique<CommandFile>(fileName_, access, entry_);
    } catch (const ENotAState&) {
        // Fewer states now than the chosen one's place: looked for below.
        file = std::make_unique<CommandFile>(fileName_, access);
    }
    file = AtEntryNamed(std::move(file), access, *entryName_);
    if (!file)
        throw EEntryGone(fileName_, *entryName_);
    entries_ = file->entries();
    exits_ = file->SaveFileExits();
    entry_ = file->entry();
    return file;
}

bool OpenState::AskReleased(CommandFile& file, Question question, const Ask& ask) const
{
    file.Release();
    const bool yes = ask(question);
    try {
        file.Reacquire();
    } catch (const EReplaced&) {
        throw EReplacedDuringQuestion(file.fileName());
    }
    return yes;
}

bool OpenState::Confirm(CommandFile& file, const Ask& ask)
{
    // A battery save was recognised by the game's own checksums.
    if (gameConfirmed_ || file.IsBatterySave())
        return true;
    const std::optional<std::vector<std::uint8_t>> battery = file.BatteryRam();
    if (WorkRamLooksLikeGame(ReaderOf(file)) && (!battery || BatteryRamLooksLikeGame(*battery))) {
        gameConfirmed_ = true;
        return true;
    }
    // A yes holds until another file is opened; after a no the next
    // command asks again.
    gameConfirmed_ = AskReleased(file, Question::OtherGame, ask);
    return gameConfirmed_;
}

void OpenState::BeforeWrite(CommandFile& file)
{
    if (!original_.empty())
        return;
    std::vector<std::uint8_t> content = file.ReadContent();
    Backups::Write(file.fileName(), content);
    original_ = std::move(content);
}

void OpenState::AfterWrite(CommandFile& file)
{
    restorable_ = true;
    lastWritten_ = file.ReadContent();
}

Outcome OpenState::Save(const FieldValues& values, const Ask& ask)
{
    std::unique_ptr<CommandFile> file = Hold(CommandFile::Access::ReadWrite);
    const bool writesAny = std::any_of(values.begin(), values.end(),
                                       [](const auto& value) { return value.second && StoredByte(*value.second); });
    if (!writesAny) {
        Load(*file);
        return Outcome::NothingToWrite;
    }
    if (!Confirm(*file, ask))
        return Outcome::Declined;

    // Another program (the emulator, a second editor) changed a field since
    // it was loaded: ask before writing. Held again after the question, the
    // file is read and compared again: a change made meanwhile is asked
    // about too, never written over.
    for (FieldBytes now = Shown(*file); now != fields_;) {
        if (!AskReleased(*file, Question::OverwriteNewer, ask)) {
            // The newer values win: the edits are dropped.
            Load(*file);
            return Outcome::KeptNewer;
        }
        const FieldBytes asked = now;
        now = Shown(*file);
        if (now == asked)
            break;
    }

    // Every copy for the player whose turn it is and where the state was
    // made, as the file holds them now.
    const std::vector<RamWrite> writes = FieldWrites(values, MomentOfFile(*file));
    if (writes.empty()) {
        // Only values the game would undo now (FieldWrites leaves them out).
        Load(*file);
        return Outcome::NothingToWrite;
    }
    BeforeWrite(*file);
    try {
        file->WriteRam(writes);
    } catch (const EReplaced&) {
        // Another file took the name during the save: what the name leads
        // to now is what the next save compares with.
        file.reset();
        try {
            Reload();
        } catch (...) {
        }
        throw;
    } catch (...) {
        // Nothing of the save stayed in the file (or the error says it may
        // be incomplete).
        try {
            Load(*file);
        } catch (...) {
        }
        throw;
    }
    AfterWrite(*file);
    Load(*file);
    return Outcome::Written;
}

Outcome OpenState::WriteFlag(FlagId flag, const Ask& ask)
{
    const std::unique_ptr<CommandFile> file = Hold(CommandFile::Access::ReadWrite);
    // The game's save dialog is asked for on the map only, with today's
    // progress in the image it saves (SaveGameWrites); elsewhere nothing
    // is written and nothing asked.
    const auto writes = [&]() -> std::optional<std::vector<RamWrite>> {
        if (flag == FlagId::SaveDialog)
            return SaveGameWrites(ReaderOf(*file));
        return FlagWrites(flag);
    };
    if (!writes())
        return Outcome::NotOnMap;
    if (!Confirm(*file, ask))
        return Outcome::Declined;
    // Read again: the file may have changed while the question was open.
    const std::optional<std::vector<RamWrite>> now = writes();
    if (!now)
        return Outcome::NotOnMap;
    BeforeWrite(*file);
    file->WriteRam(*now);
    AfterWrite(*file);
    return Outcome::Written;
}

Outcome OpenState::Restore(const Ask& ask)
{
    if (!restorable_)
        return Outcome::NothingToWrite;
    const std::unique_ptr<CommandFile> file = Hold(CommandFile::Access::ReadWrite);
    // The question says so when the file is no longer what Kestrove last
    // wrote; held again, a file that changed once more is asked about again.
    for (std::vector<std::uint8_t> asked = file->ReadContent();;) {
        const Question question = asked == lastWritten_ ? Question::Restore : Question::RestoreChanged;
        if (!AskReleased(*file, question, ask))
            return Outcome::Declined;
        std::vector<std::uint8_t> now = file->ReadContent();
        if (now == asked || question == Question::RestoreChanged)
            break;
        asked = std::move(now);
    }
    // What the file holds now is kept too, so that the restore itself can
    // be taken back by hand.
    Backups::Write(file->fileName(), file->ReadContent());
    file->WriteWholeFile(file->ContentForRestore(original_));
    AfterWrite(*file);
    Describe(*file);
    Load(*file);
    return Outcome::Written;
}

DiskChange OpenState::Refresh(bool editsPending)
{
    if (!isOpen())
        return DiskChange::None;
    std::error_code error;
    if (!std::filesystem::exists(fileName_, error))
        return DiskChange::Gone;
    try {
        const std::unique_ptr<CommandFile> file = Hold(CommandFile::Access::Read);
        FieldBytes now = Shown(*file);
        // Kestrove's own writes, and changes to bytes the window does not
        // show, leave nothing to say.
        if (now == fields_)
            return DiskChange::None;
        if (editsPending)
            return DiskChange::Pending;
        fields_ = std::move(now);
        moment_ = MomentOfFile(*file);
        return DiskChange::Reloaded;
    } catch (const std::exception&) {
        return DiskChange::Unreadable;
    }
}

}  // namespace SaveState
