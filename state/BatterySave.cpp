/*
 * Recognises a cartridge battery save by its checksums, lists the save files in use, changes bytes
 * in one of them and guesses the emulator from a path. The reading side is layered: the sum of a
 * copy decides whether it is valid, the two copies decide a file's status, and the statuses decide
 * whether the buffer counts as a battery save. WriteSaveFile goes through that same chain before
 * it touches anything, so it only edits a file the list would show. Nothing is kept between calls,
 * and a changed save is returned as a new buffer. The path guess stands apart and never looks at
 * the contents.
 */
#include "state/BatterySave.h"

#include <algorithm>
#include <cctype>

namespace SaveState {

namespace {

// The sum of a copy's 141 bytes, in 16 bits.
std::uint16_t DataSum(ByteSpan battery, std::size_t offset)
{
    // 141 bytes of at most 255 add up to 35,955, so the sum itself fits 16 bits. The caller must
    // have made sure that the whole copy lies inside battery.
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < SaveFileDataSize; ++i)
        sum = static_cast<std::uint16_t>(sum + battery[offset + i]);
    return sum;
}

// A name's ASCII letters in lower case, any other character as '?' (the
// names looked for are ASCII; no conversion of the native form can fail).
std::string Lower(const std::filesystem::path& name)
{
    std::string text;
    for (const auto c : name.native()) {
        // Where the native character is a signed char, a byte from 0x80 up becomes a huge number
        // here, so it still fails the test below and turns into '?'.
        const auto code = static_cast<std::uint32_t>(c);
        text += code < 0x80 ? static_cast<char>(std::tolower(static_cast<int>(code))) : '?';
    }
    return text;
}

// The same, case kept.
std::string Ascii(const std::filesystem::path& name)
{
    std::string text;
    for (const auto c : name.native()) {
        const auto code = static_cast<std::uint32_t>(c);
        text += code < 0x80 ? static_cast<char>(code) : '?';
    }
    return text;
}

bool HexDigits(const std::string& text, std::size_t count)
{
    // The length is compared first, so an empty text fails for a count of 32. Both cases of the
    // letters pass.
    return text.size() == count &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

bool SaveFileCopyValid(ByteSpan battery, std::size_t offset)
{
    // The high byte is widened to int before the shift, so none of its bits are lost.
    const std::uint16_t stored = static_cast<std::uint16_t>(battery[offset + SaveFileDataSize] |
                                                            battery[offset + SaveFileDataSize + 1] << 8);
    return static_cast<std::uint16_t>(DataSum(battery, offset) + stored) == SaveFileSum;
}

SaveFileStatus SaveFileStatusOf(ByteSpan battery, std::size_t index)
{
    const std::size_t main = SaveFileOffset(index, 0), backup = SaveFileOffset(index, 1);
    if (SaveFileCopyValid(battery, main))
        return SaveFileStatus::Valid;
    if (SaveFileCopyValid(battery, backup))
        return SaveFileStatus::BackupOnly;
    return SaveFileStatus::Empty;
}

bool IsBatterySave(ByteSpan raw)
{
    // The size test must come first: the status checks index the buffer without bounds checks. The
    // six copies end at 2 * 3 * 143 = 858, well inside 2,048.
    if (raw.size() != BatterySaveSize)
        return false;
    for (std::size_t index = 0; index < SaveFileCount; ++index)
        if (SaveFileStatusOf(raw, index) != SaveFileStatus::Empty)
            return true;
    return false;
}

std::vector<SaveFileInUse> SaveFilesInUse(ByteSpan raw)
{
    if (!IsBatterySave(raw))
        throw EStateFormat("no battery save of the game");
    std::vector<SaveFileInUse> files;
    for (std::size_t index = 0; index < SaveFileCount; ++index) {
        const SaveFileStatus status = SaveFileStatusOf(raw, index);
        if (status != SaveFileStatus::Valid && status != SaveFileStatus::BackupOnly)
            continue;
        // Offset and exits count come from the same copy. For file B (index 1) that is 143 with a
        // valid main copy, or 429 + 143 = 572 when only the backup holds.
        const std::size_t offset = SaveFileOffset(index, status == SaveFileStatus::Valid ? 0 : 1);
        files.push_back({index, std::string(1, static_cast<char>('A' + index)), offset, raw[offset + SaveFileExits]});
    }
    return files;
}

std::optional<std::size_t> SaveFileByte(std::uint32_t address)
{
    // The two ranges do not overlap, and each end is exclusive. $1F2E gives 0x8C through the first
    // range, and $1FD5 gives the same byte through the second.
    if (address >= Progress && address < Progress + SaveFileDataSize)
        return address - Progress;
    if (address >= ProgressImage && address < ProgressImage + SaveFileDataSize)
        return address - ProgressImage;
    return std::nullopt;
}

ByteVector WriteSaveFile(ByteSpan raw, std::size_t index, std::span<const SaveFileWrite> writes)
{
    const std::vector<SaveFileInUse> files = SaveFilesInUse(raw);
    const auto file =
        std::find_if(files.begin(), files.end(), [&](const SaveFileInUse& f) { return f.index == index; });
    if (file == files.end())
        throw EStateFormat("no such save file in use");
    // All writes are checked before the first is applied. The limit also keeps the checksum word
    // out of reach, since it is computed below.
    for (const SaveFileWrite& write : writes)
        if (write.byte >= SaveFileDataSize)
            throw EStateFormat("no such byte in a save file");

    // Starts from the copy the game loads, so when only the backup is valid, the main copy is
    // rebuilt from it. Two writes to one byte leave the later value.
    ByteVector data(raw.begin() + static_cast<std::ptrdiff_t>(file->copyOffset),
                    raw.begin() + static_cast<std::ptrdiff_t>(file->copyOffset + SaveFileDataSize));
    for (const SaveFileWrite& write : writes)
        data[write.byte] = write.value;
    std::uint16_t sum = 0;
    for (const std::uint8_t byte : data)
        sum = static_cast<std::uint16_t>(sum + byte);
    // The difference may be negative and wraps on purpose: a sum of 0x6000 gives 0xFA5A, and
    // 0x6000 + 0xFA5A is 0x5A5A again in 16 bits.
    const std::uint16_t check = static_cast<std::uint16_t>(SaveFileSum - sum);

    ByteVector result(raw.begin(), raw.end());
    for (int copy = 0; copy < 2; ++copy) {
        const std::size_t offset = SaveFileOffset(index, copy);
        std::copy(data.begin(), data.end(), result.begin() + static_cast<std::ptrdiff_t>(offset));
        result[offset + SaveFileDataSize] = static_cast<std::uint8_t>(check & 0xFF);
        result[offset + SaveFileDataSize + 1] = static_cast<std::uint8_t>(check >> 8);
    }
    return result;
}

std::optional<Emulator> BatterySaveEmulator(const std::filesystem::path& fileName)
{
    const std::string lower = Lower(fileName.filename());
    const std::string extension = Lower(fileName.extension());
    // Must precede the extension test, which would take "save.ram" for an ares file.
    if (lower == "save.ram")
        return Emulator::Higan;
    if (extension == ".ram")
        return Emulator::Ares;
    if (extension != ".srm")
        return std::nullopt;

    // Mednafen names the file after the ROM and its MD5: "<rom>.<md5>.srm".
    const std::string stem = Ascii(fileName.stem());
    // Only the part after the last dot is tested, so dots inside the ROM name do no harm.
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && HexDigits(stem.substr(dot + 1), 32))
        return Emulator::Mednafen;

    // The folders, nearest first.
    std::vector<std::string> folders;
    // Collects at most three folder names. A root has no file name and a relative path runs out as
    // empty, so both end the walk early.
    for (std::filesystem::path folder = fileName.parent_path();
         !folder.empty() && folder.has_filename() && folders.size() < 3; folder = folder.parent_path())
        folders.push_back(Ascii(folder.filename()));
    const std::string parent = folders.empty() ? std::string() : folders[0];
    const std::string lowerParent = Lower(parent);
    if (lowerParent == "sav")
        return Emulator::Mednafen;
    // Compared with its case kept, so that a "Saves" folder falls through to the names further up.
    // The second folder covers "saves/<core>/<rom>.srm".
    if (parent == "saves" || (folders.size() > 1 && folders[1] == "saves"))
        return Emulator::RetroArch;
    if (lowerParent == "sram")
        return Emulator::Snes9x;
    // The nearest folder with a known name wins: "snes9x/bsnes/game.srm" gives Bsnes.
    // "Mesen2/Saves/game.srm" passes over "Saves" and is settled by "Mesen2".
    for (const std::string& folder : folders) {
        const std::string lowerFolder = Lower(folder);
        if (lowerFolder == ".zsnes" || lowerFolder == "zsnes")
            return Emulator::Zsnes;
        if (lowerFolder == "snes9x" || lowerFolder == ".snes9x")
            return Emulator::Snes9x;
        if (lowerFolder == "bsnes")
            return Emulator::Bsnes;
        if (lowerFolder == "retroarch")
            return Emulator::RetroArch;
        if (lowerFolder == "mesen2" || lowerFolder == "mesen")
            return Emulator::Mesen;
        if (lowerFolder == ".mednafen" || lowerFolder == "mednafen")
            return Emulator::Mednafen;
    }
    return std::nullopt;
}

}  // namespace SaveState
