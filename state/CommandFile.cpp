#include "state/CommandFile.h"

#include <algorithm>
#include <string>
#include <utility>

#include "state/BatterySave.h"
#include "state/ExclusiveFile.h"
#include "state/Replace.h"
#include "state/SaveStateLayout.h"
#include "state/formats/CoreStates.h"

namespace SaveState {

using Detail::ExclusiveFile;
using Detail::MessageName;
using Detail::ReadFully;

namespace {

using Detail::Step;

[[noreturn]] void ThrowWriteError()
{
    throw EWriteError("Stream write error");
}

bool WriteByte(ExclusiveFile& file, std::size_t offset, std::uint8_t value)
{
    return file.WriteAt(offset, &value, 1) == 1;
}

// Writes the bytes into decoded content and, unless kept, puts the old ones
// back when it goes.
class PatchUndo {
public:
    PatchUndo(std::vector<std::uint8_t>& content, std::size_t offset, const std::vector<RamWrite>& writes)
        : content_(content), offset_(offset), writes_(writes), old_(writes.size())
    {
        for (std::size_t i = 0; i < writes.size(); ++i) {
            old_[i] = content[offset + writes[i].address];
            content[offset + writes[i].address] = writes[i].value;
        }
    }
    ~PatchUndo()
    {
        if (kept_)
            return;
        for (std::size_t i = writes_.size(); i-- > 0;)
            content_[offset_ + writes_[i].address] = old_[i];
    }
    void Keep() { kept_ = true; }

private:
    std::vector<std::uint8_t>& content_;
    std::size_t offset_;
    const std::vector<RamWrite>& writes_;
    std::vector<std::uint8_t> old_;
    bool kept_ = false;
};

}  // namespace

ENotAState::ENotAState(const std::filesystem::path& fileName, const std::string& reason)
    : std::runtime_error(MessageName(fileName) + " is no known save state: " + reason), fileName_(fileName)
{
}

struct CommandFile::Impl {
    Impl(const std::filesystem::path& name, Access access, std::optional<std::size_t> chosen)
        : fileName(name), entry(chosen),
          file(name, access == Access::Read ? ExclusiveFile::Access::Read : ExclusiveFile::Access::ReadWrite)
    {
    }

    std::filesystem::path fileName;
    std::optional<std::size_t> entry;
    // The chosen state's name, from the first read.
    std::optional<std::string> entryName;
    ExclusiveFile file;
    Emulator emulator = Emulator::Zsnes;
    Compression compression = Compression::None;
    WriteMode writeMode = WriteMode::InPlace;
    std::size_t ramOffset = 0;
    std::size_t ramLength = 0;
    // A ZSNES state's battery RAM in the file (length 0: not known).
    std::size_t batteryOffset = 0;
    std::size_t batteryLength = 0;
    // Every state but a ZSNES one is read whole, taken apart into its
    // layers. A ZSNES state is read byte by byte.
    std::optional<DecodedState> state;

    void Recognise();
    // The two ways WriteRam goes: the bytes where they are (a plain
    // container), or the state encoded again with them and the file's whole
    // content replaced (any other).
    void WriteInPlace(const std::vector<RamWrite>& writes);
    bool IsBatterySave() const { return state && state->recognition().kind == DocumentKind::BatterySave; }
    // The chosen save file of a battery save: 0, 1, 2 for A, B, C.
    std::size_t SaveFile() const { return static_cast<std::size_t>(state->entries().at(state->entry()).at(0) - 'A'); }
    void WriteBatterySave(const std::vector<RamWrite>& writes);
    void WriteEncoded(const std::vector<RamWrite>& writes);
    // Puts content in the held file's place (state/Replace.h), provided the
    // file still holds what it was read with.
    void ReplaceHeldFile(const std::vector<std::uint8_t>& content);
};

// Finds the format and where the work RAM is, from the open file's content:
// first from its start alone (ZSNES), else read whole and taken apart.
void CommandFile::Impl::Recognise()
{
    state.reset();
    batteryOffset = batteryLength = 0;
    const std::uintmax_t size = file.Size();

    std::size_t headSize = 0;
    for (const Container* container : Containers())
        headSize = std::max(headSize, container->HeadSize());
    std::vector<std::uint8_t> head(headSize);
    head.resize(ReadFully(file, 0, head.data(), head.size()));
    try {
        if (const std::optional<Recognition> found = RecogniseHead(head, size)) {
            emulator = found->emulator;
            compression = found->compression;
            writeMode = found->writeMode;
            ramOffset = found->ramOffset;
            ramLength = found->ramLength;
            batteryOffset = found->batteryOffset;
            batteryLength = found->batteryLength;
            return;
        }
    } catch (const EStateFormat& error) {
        throw ENotAState(fileName, error.what());
    }

    if (size > MaxFileSize)
        throw ENotAState(fileName, "too large");
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(size));
    raw.resize(ReadFully(file, 0, raw.data(), raw.size()));
    try {
        // Read again, the chosen state may stand where no state is now.
        ByteVector kept;
        if (entryName)
            kept = raw;
        try {
            state.emplace(std::move(raw), entry, HighestAddress());
        } catch (const EStateFormat&) {
            if (!entryName)
                throw;
            state.emplace(std::move(kept), std::nullopt, HighestAddress());
        }
        // Read again (after a question), a file of several states may hold
        // them in another order: its emulator wrote it anew meanwhile (bsnes
        // puts the state it writes last). The chosen state is followed by
        // its name.
        if (entry) {
            const std::vector<std::string>& names = state->entries();
            if (!entryName) {
                entryName = names.at(state->entry());
            } else if (names.at(state->entry()) != *entryName) {
                const auto found = std::find(names.begin(), names.end(), *entryName);
                if (found == names.end())
                    throw ENotAState(fileName, "the chosen state is no longer in the file");
                entry = static_cast<std::size_t>(found - names.begin());
                ByteVector again = state->raw();
                state.emplace(std::move(again), entry, HighestAddress());
            }
        }
    } catch (const EStateFormat& error) {
        throw ENotAState(fileName, error.what());
    }
    const Recognition& found = state->recognition();
    emulator = found.emulator;
    compression = found.compression;
    writeMode = found.writeMode;
    ramOffset = found.ramOffset;
    ramLength = found.ramLength;
}

// A plain container: the bytes in place. A failure part-way puts back what
// was already written.
void CommandFile::Impl::WriteInPlace(const std::vector<RamWrite>& writes)
{
    // The old bytes, for putting back: one read over the span they lie in.
    std::uint32_t lowest = writes.front().address, highest = lowest;
    for (const RamWrite& write : writes) {
        lowest = std::min(lowest, write.address);
        highest = std::max(highest, write.address);
    }
    std::vector<std::uint8_t> span(highest - lowest + 1u);
    if (ReadFully(file, ramOffset + lowest, span.data(), span.size()) != span.size())
        ThrowWriteError();
    std::vector<std::uint8_t> old(writes.size());
    for (std::size_t i = 0; i < writes.size(); ++i)
        old[i] = span[writes[i].address - lowest];
    for (std::size_t i = 0; i < writes.size(); ++i) {
        Step(CommandStep::Write, static_cast<int>(i));
        if (WriteByte(file, ramOffset + writes[i].address, writes[i].value))
            continue;
        // Undo in reverse order, so that a byte written twice ends as it was.
        bool restored = true;
        for (std::size_t j = i; j-- > 0;) {
            Step(CommandStep::Restore, static_cast<int>(j));
            restored = WriteByte(file, ramOffset + writes[j].address, old[j]) && restored;
        }
        if (!restored)
            throw EIncompleteWrite("Stream write error: the file " + MessageName(fileName) + " may be incomplete");
        ThrowWriteError();
    }
#ifndef _WIN32
    // Another file renamed over the name during the writes: they went into
    // a file that is no longer the state, and are taken back out of it.
    Step(CommandStep::Written);
    if (!Detail::StillNamedBy(file.Native(), fileName)) {
        bool restored = true;
        for (std::size_t j = writes.size(); j-- > 0;)
            restored = WriteByte(file, ramOffset + writes[j].address, old[j]) && restored;
        if (!restored)
            throw EIncompleteWrite("Stream write error: the file " + MessageName(fileName) + " may be incomplete");
        throw EReplaced("The file " + MessageName(fileName) +
                        " was replaced by another file during the save; nothing was written into either");
    }
#endif
    if (state)
        for (const RamWrite& write : writes)
            state->SetInPlace(ramOffset + write.address, write.value);
}

// The chosen save file's main copy and backup, each with its checksum,
// through the whole file's replacement.
void CommandFile::Impl::WriteBatterySave(const std::vector<RamWrite>& writes)
{
    std::vector<SaveFileWrite> bytes;
    for (const RamWrite& write : writes)
        bytes.push_back({*SaveFileByte(write.address), write.value});
    std::vector<std::uint8_t> encoded;
    try {
        encoded = WriteSaveFile(state->raw(), SaveFile(), bytes);
    } catch (const EStateFormat&) {
        ThrowWriteError();
    }
    ReplaceHeldFile(encoded);
    state->Adopt(std::move(encoded));
}

void CommandFile::Impl::WriteEncoded(const std::vector<RamWrite>& writes)
{
    // The decoded content is changed in place (no copy of the whole state)
    // and changed back if the file is not replaced.
    PatchUndo patch(state->content(), ramOffset, writes);
    std::vector<std::uint8_t> encoded = state->Encode();
    ReplaceHeldFile(encoded);
    state->Adopt(std::move(encoded));
    patch.Keep();
}

// Compared, right before the replacement, with what the file held when it
// was read: a state read whole has those bytes; a ZSNES state is read whole
// here.
void CommandFile::Impl::ReplaceHeldFile(const std::vector<std::uint8_t>& content)
{
    if (state) {
        Detail::ReplaceUnchangedFile(file, fileName, state->raw(), content);
        return;
    }
    std::vector<std::uint8_t> read(static_cast<std::size_t>(file.Size()));
    if (ReadFully(file, 0, read.data(), read.size()) != read.size())
        ThrowWriteError();
    Detail::ReplaceUnchangedFile(file, fileName, read, content);
}

CommandFile::CommandFile(const std::filesystem::path& fileName, Access access, std::optional<std::size_t> entry)
    : impl_(std::make_unique<Impl>(fileName, access, entry))
{
    Step(CommandStep::Opened);
    impl_->Recognise();
}

CommandFile::~CommandFile() = default;

const std::filesystem::path& CommandFile::fileName() const
{
    return impl_->fileName;
}

Emulator CommandFile::emulator() const
{
    return impl_->emulator;
}

Compression CommandFile::compression() const
{
    return impl_->compression;
}

WriteMode CommandFile::writeMode() const
{
    return impl_->writeMode;
}

std::vector<std::string> CommandFile::entries() const
{
    return impl_->state ? impl_->state->entries() : std::vector<std::string>{std::string()};
}

std::size_t CommandFile::entry() const
{
    return impl_->state ? impl_->state->entry() : 0;
}

bool CommandFile::IsBatterySave() const
{
    return impl_->IsBatterySave();
}

std::vector<std::uint8_t> CommandFile::SaveFileExits() const
{
    std::vector<std::uint8_t> exits;
    if (impl_->IsBatterySave())
        for (const SaveFileInUse& file : SaveFilesInUse(impl_->state->raw()))
            exits.push_back(file.exits);
    return exits;
}

bool CommandFile::HoldsAddress(std::uint32_t address) const
{
    return impl_->IsBatterySave() ? SaveFileByte(address).has_value() : address < impl_->ramLength;
}

std::uint8_t CommandFile::ReadRam(std::uint32_t address) const
{
    if (impl_->IsBatterySave()) {
        const std::optional<std::size_t> byte = SaveFileByte(address);
        if (!byte)
            throw EReadError("Stream read error");
        const ByteVector& raw = impl_->state->raw();
        const std::size_t file = impl_->SaveFile();
        const std::size_t main = SaveFileOffset(file, 0);
        return raw[(SaveFileCopyValid(raw, main) ? main : SaveFileOffset(file, 1)) + *byte];
    }
    if (address >= impl_->ramLength)
        throw EReadError("Stream read error");
    const std::size_t offset = impl_->ramOffset + address;
    if (impl_->state)
        return impl_->state->content()[offset];
    std::uint8_t byte = 0;
    if (ReadFully(impl_->file, offset, &byte, 1) != 1)
        throw EReadError("Stream read error");
    return byte;
}

std::optional<std::vector<std::uint8_t>> CommandFile::BatteryRam() const
{
    if (!impl_->state) {
        if (impl_->batteryLength == 0)
            return std::nullopt;
        std::vector<std::uint8_t> battery(impl_->batteryLength);
        if (ReadFully(impl_->file, impl_->batteryOffset, battery.data(), battery.size()) != battery.size())
            throw EReadError("Stream read error");
        return battery;
    }
    const Recognition& found = impl_->state->recognition();
    const ByteVector& content = impl_->state->content();
    if (found.batteryLength == 0 || found.batteryOffset + found.batteryLength > content.size())
        return std::nullopt;
    const auto start = content.begin() + static_cast<std::ptrdiff_t>(found.batteryOffset);
    return std::vector<std::uint8_t>(start, start + static_cast<std::ptrdiff_t>(found.batteryLength));
}

std::string CommandFile::RomName() const
{
    if (!impl_->state || impl_->emulator != Emulator::Snes9x)
        return {};
    return Detail::Snes9xRomName(impl_->state->content());
}

void CommandFile::WriteRam(const std::vector<RamWrite>& writes)
{
    for (const RamWrite& write : writes)
        if (!HoldsAddress(write.address))
            ThrowWriteError();
    if (writes.empty())
        return;
    if (impl_->IsBatterySave())
        impl_->WriteBatterySave(writes);
    else if (impl_->writeMode == WriteMode::InPlace)
        impl_->WriteInPlace(writes);
    else
        impl_->WriteEncoded(writes);
}

void CommandFile::Release()
{
    impl_->file.Release();
}

void CommandFile::Reacquire()
{
    if (!impl_->file.Reacquire(impl_->fileName))
        throw EReplaced("The file " + MessageName(impl_->fileName) + " was replaced by another file meanwhile");
    Step(CommandStep::Reacquired);
    impl_->Recognise();
}

// --- The whole content --------------------------------------------------

std::vector<std::uint8_t> CommandFile::ReadContent() const
{
    if (impl_->state)
        return impl_->state->raw();
    const std::uintmax_t size = impl_->file.Size();
    if (size > MaxFileSize)
        throw EReadError("Stream read error");
    std::vector<std::uint8_t> content(static_cast<std::size_t>(size));
    if (ReadFully(impl_->file, 0, content.data(), content.size()) != content.size())
        throw EReadError("Stream read error");
    return content;
}

std::vector<std::uint8_t> CommandFile::ContentForRestore(const std::vector<std::uint8_t>& original) const
{
    if (!impl_->state)
        return original;
    const DecodedState& now = *impl_->state;
    // A battery save: the chosen file's two copies as they were, the other
    // files as they are now.
    if (impl_->IsBatterySave()) {
        if (original.size() != now.raw().size())
            throw ENotAState(impl_->fileName, "the content to restore is no battery save");
        std::vector<std::uint8_t> content = now.raw();
        for (const int copy : {0, 1}) {
            const std::size_t at = SaveFileOffset(impl_->SaveFile(), copy);
            std::copy_n(original.begin() + static_cast<std::ptrdiff_t>(at), SaveFileSize,
                        content.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return content;
    }
    const std::vector<std::string>& names = now.entries();
    // A coding of one state names it with an empty name.
    if (names.size() == 1 && names.front().empty())
        return original;
    const std::string& chosen = names.at(now.entry());
    try {
        // The outermost coding of the file as it is now (the archive) takes
        // the chosen entry's bytes from the original.
        const Compression compression = DetectCompression(now.raw());
        const Codec* codec = nullptr;
        for (const Codec* candidate : Codecs())
            if (candidate->compression() == compression && candidate->Detect(now.raw()))
                codec = candidate;
        if (!codec || !codec->Detect(original))
            throw EStateFormat("the content to restore is no file of the same kind");
        const std::vector<std::string> before = codec->Entries(original);
        const auto found = std::find(before.begin(), before.end(), chosen);
        if (found == before.end())
            throw EStateFormat("the content to restore holds no state named " + chosen);
        const auto at = static_cast<std::size_t>(found - before.begin());
        // The entry must be a state as an open takes it.
        DecodedState(original, at, HighestAddress());
        return codec->Encode(now.raw(), now.entry(), codec->Decode(original, at, MaxDecodedSize));
    } catch (const EStateFormat& error) {
        throw ENotAState(impl_->fileName, error.what());
    }
}

void CommandFile::WriteWholeFile(const std::vector<std::uint8_t>& content)
{
    // Only a state takes a state's place, and only a battery save a battery
    // save's: recognised as an open recognises.
    bool state = false;
    const DocumentKind kind = impl_->IsBatterySave() ? DocumentKind::BatterySave : DocumentKind::State;
    try {
        state = kind == DocumentKind::State && RecogniseHead(content, content.size()).has_value();
        if (!state)
            state = DecodedState(content, std::nullopt, HighestAddress()).recognition().kind == kind;
    } catch (const EStateFormat&) {
        state = false;
    }
    if (!state)
        throw ENotAState(impl_->fileName, "the new content is no state");
    impl_->ReplaceHeldFile(content);
    impl_->Recognise();
}

}  // namespace SaveState
