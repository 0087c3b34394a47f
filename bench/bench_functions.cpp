// The editor's file work beside its physical floor: the same bytes through
// plain system and zlib calls, with no checks and no exceptions.
//
// One field load and one field save through ReadFileByte and WriteFileByte
// (an open per byte) and one state-file check, beside open/pread/pwrite/
// close. A load and a save as the editor's commands do them, through one
// CommandFile each (load: open, the 11 fields; save: open, the 11 fields
// for the comparison, the 13 bytes written, the 11 fields reloaded), beside
// the same work with one open: on the ZSNES state, and on a gzip Snes9x, a
// gzip Mednafen (snes_faust) and an RZIP RetroArch (bsnes-mercury) state,
// whose floor reads the file, decompresses it, and for a save compresses it
// at the same level and replaces it (a file beside it, fsync, rename); and
// on a bsnes .bsz (a stored ZIP entry holding a run-length coded state,
// whose floor codes it with a plain loop and zlib's CRC) and a packed
// Mesen 2 state (its body inflated and deflated at level 1).
//
//   bench_functions --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
//                   --benchmark_enable_random_interleaving=true
//
// compares the medians: X / XFloor for every pair.

#include "state/CommandFile.h"
#include "state/Functions.h"
#include "state/SaveStateLayout.h"
#include "state/StateFileCheck.h"
#include "state/formats/Zsnes.h"
#include "tests/support/FormatBuilders.h"
#include "tests/support/SampleStates.h"
#include "tests/support/StateFile.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes a field load reads, in its order: coins, the three time digits,
// Mario type, bonus-game count, lives, levels passed, brightness, spare
// item, Yoshi.
using namespace Samples::ZsnesOffset;
constexpr std::array<std::int32_t, 11> LoadOffsets{Coins, TimeHundreds, TimeTens,   TimeUnits, MarioType, BonusGames,
                                                   Lives, LevelsPassed, Brightness, SpareItem, Yoshi};

// The bytes a field save writes, in its order, with values a user might
// save: the three time digits, levels passed, lives, coins, both copies of
// the Mario type, bonus-game count, brightness, both copies of the spare
// item, Yoshi.
struct Write {
    std::int32_t offset;
    std::int32_t value;
};
constexpr std::array<Write, 13> SaveWrites{{{TimeHundreds, 3},
                                            {TimeTens, 0},
                                            {TimeUnits, 0},
                                            {LevelsPassed, 96},
                                            {Lives, 99},
                                            {Coins, 50},
                                            {MarioType, 2},
                                            {MarioTypeCopy, 2},
                                            {BonusGames, 12},
                                            {Brightness, 15},
                                            {SpareItem, 4},
                                            {SpareItemCopy, 4},
                                            {Yoshi, 10}}};

// One 275 KB synthetic state for the whole run.
const StateFile& File()
{
    static const StateFile file({}, "Super Mario World.zst");
    return file;
}

void FieldLoad(benchmark::State& state)
{
    const std::filesystem::path& path = File().path();
    for (auto _ : state) {
        for (std::int32_t offset : LoadOffsets)
            benchmark::DoNotOptimize(ReadFileByte(offset, path));
    }
    state.SetItemsProcessed(state.iterations() * LoadOffsets.size());
}

void FieldLoadFloor(benchmark::State& state)
{
    const char* path = File().path().c_str();
    for (auto _ : state) {
        for (std::int32_t offset : LoadOffsets) {
            const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            unsigned char byte = 0;
            if (fd < 0 || ::pread(fd, &byte, 1, offset) != 1)
                std::abort();
            ::close(fd);
            benchmark::DoNotOptimize(byte);
        }
    }
    state.SetItemsProcessed(state.iterations() * LoadOffsets.size());
}

void FieldSave(benchmark::State& state)
{
    const std::filesystem::path& path = File().path();
    for (auto _ : state) {
        for (const Write& write : SaveWrites)
            WriteFileByte(write.offset, path, write.value);
    }
    state.SetItemsProcessed(state.iterations() * SaveWrites.size());
}

void FieldSaveFloor(benchmark::State& state)
{
    const char* path = File().path().c_str();
    for (auto _ : state) {
        for (const Write& write : SaveWrites) {
            const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
            const auto byte = static_cast<unsigned char>(write.value);
            if (fd < 0 || ::pwrite(fd, &byte, 1, write.offset) != 1)
                std::abort();
            ::close(fd);
        }
    }
    state.SetItemsProcessed(state.iterations() * SaveWrites.size());
}

void IsSaveState(benchmark::State& state)
{
    const std::filesystem::path& path = File().path();
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveState::IsSaveState(path));
}

// The check's floor: open, read the 21 header bytes, close; the length is
// taken as known.
void IsSaveStateFloor(benchmark::State& state)
{
    const char* path = File().path().c_str();
    for (auto _ : state) {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        char header[21];
        if (fd < 0 || ::pread(fd, header, sizeof header, 0) != sizeof header)
            std::abort();
        ::close(fd);
        benchmark::DoNotOptimize(std::memcmp(header, "ZSNES Save State File", sizeof header) == 0);
    }
}

// ------------------------------------------------------------ commands

using SaveState::CommandFile;
using SaveState::FieldId;
using SaveState::RamWrite;

// The fields in the order the editor's load reads them.
constexpr std::array<FieldId, 11> LoadOrder{FieldId::Coins,     FieldId::TimeHundreds, FieldId::TimeTens,
                                            FieldId::TimeUnits, FieldId::MarioType,    FieldId::BonusGames,
                                            FieldId::Lives,     FieldId::LevelsPassed, FieldId::Brightness,
                                            FieldId::SpareItem, FieldId::Yoshi};

// The values SaveWrites saves, per field in the table's order.
constexpr std::array<std::uint8_t, SaveState::Fields.size()> SavedValues{3, 0, 0, 96, 99, 50, 2, 12, 15, 4, 10};

// The bytes a save writes, as the editor lists them: each field, then its
// copies (the player's, the progress image's).
const std::vector<RamWrite>& SaveRamWrites()
{
    static const std::vector<RamWrite> writes = [] {
        std::vector<RamWrite> list;
        for (std::size_t i = 0; i < SaveState::Fields.size(); ++i) {
            const SaveState::Field& field = SaveState::Fields[i];
            list.push_back({field.address, SavedValues[i]});
            if (field.playerCopy)
                list.push_back({*field.playerCopy, SavedValues[i]});
            if (field.progressCopy)
                list.push_back({*field.progressCopy, SavedValues[i]});
        }
        return list;
    }();
    return writes;
}

// The editor's Open: one file, the 11 fields.
void LoadCommand(const std::filesystem::path& path)
{
    const CommandFile file(path, CommandFile::Access::Read);
    for (FieldId id : LoadOrder)
        benchmark::DoNotOptimize(file.ReadRam(SaveState::FieldOf(id).address));
}

// The editor's Save of a file nobody else changed: one file, the 11 fields
// compared, the 13 bytes written, the 11 fields reloaded.
void SaveCommand(const std::filesystem::path& path)
{
    CommandFile file(path, CommandFile::Access::ReadWrite);
    for (const SaveState::Field& field : SaveState::Fields)
        benchmark::DoNotOptimize(file.ReadRam(field.address));
    file.WriteRam(SaveRamWrites());
    for (FieldId id : LoadOrder)
        benchmark::DoNotOptimize(file.ReadRam(SaveState::FieldOf(id).address));
}

// The floors' open: the file, held as the editor holds it.
int OpenHeld(const char* path, int flags)
{
    const int fd = ::open(path, flags | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
        std::abort();
    return fd;
}

// ------------------------------------------------------------ ZSNES

void ZsnesLoad(benchmark::State& state)
{
    const std::filesystem::path& path = File().path();
    for (auto _ : state)
        LoadCommand(path);
}

// The floors' ZSNES steps: the file opened and held, its signature and
// length looked at; the 11 field bytes read.
int OpenZsnesFloor(const char* path, int flags)
{
    const int fd = OpenHeld(path, flags);
    char header[SaveState::ZsnesSignatureLength];
    struct stat status;
    if (::pread(fd, header, sizeof header, 0) != sizeof header ||
        std::memcmp(header, SaveState::ZsnesSignature, sizeof header) != 0 || ::fstat(fd, &status) != 0)
        std::abort();
    return fd;
}

void ReadZsnesFieldsFloor(int fd)
{
    for (FieldId id : LoadOrder) {
        unsigned char byte = 0;
        if (::pread(fd, &byte, 1, SaveState::ZsnesOffset(SaveState::FieldOf(id).address)) != 1)
            std::abort();
        benchmark::DoNotOptimize(byte);
    }
}

// One open of the file: the signature, the length, the 11 bytes.
void ZsnesLoadFloor(benchmark::State& state)
{
    const char* path = File().path().c_str();
    for (auto _ : state) {
        const int fd = OpenZsnesFloor(path, O_RDONLY);
        ReadZsnesFieldsFloor(fd);
        ::close(fd);
    }
}

void ZsnesSave(benchmark::State& state)
{
    const std::filesystem::path& path = File().path();
    for (auto _ : state)
        SaveCommand(path);
}

// One open of the file: the signature, the length, the 11 bytes, the 13
// writes, the 11 bytes again.
void ZsnesSaveFloor(benchmark::State& state)
{
    const char* path = File().path().c_str();
    const std::vector<RamWrite>& writes = SaveRamWrites();
    for (auto _ : state) {
        const int fd = OpenZsnesFloor(path, O_RDWR);
        ReadZsnesFieldsFloor(fd);
        for (const RamWrite& write : writes)
            if (::pwrite(fd, &write.value, 1, SaveState::ZsnesOffset(write.address)) != 1)
                std::abort();
        ReadZsnesFieldsFloor(fd);
        ::close(fd);
    }
}

// ------------------------------------------------------------ compressed states

enum class Packed { Snes9xGzip, MednafenGzip, RetroArchRzip, Bsz, Mesen };
enum class Coding { Gzip, Rzip, Bsz, Mesen };

struct PackedState {
    std::filesystem::path path;
    Coding coding;
    // Where RAM address 0 is in the decoded content.
    std::size_t ramOffset;
};

// Bytes of known length, left uninitialised until written, as a floor
// would have them.
struct Buffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    explicit Buffer(std::size_t length) : bytes(std::make_unique_for_overwrite<std::uint8_t[]>(length)), size(length) {}
};

std::uint32_t Le32(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void PutLe32(std::uint8_t* at, std::uint64_t value, int bytes = 4)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

Buffer ReadWhole(int fd)
{
    struct stat status;
    if (::fstat(fd, &status) != 0)
        std::abort();
    Buffer raw(static_cast<std::size_t>(status.st_size));
    if (::pread(fd, raw.bytes.get(), raw.size, 0) != static_cast<ssize_t>(raw.size))
        std::abort();
    return raw;
}

std::span<const std::uint8_t> Span(const Buffer& buffer)
{
    return {buffer.bytes.get(), buffer.size};
}

// One gzip member, its decoded length from its trailer, decoded by the
// tests' own decoder.
Buffer Gunzip(const Buffer& raw)
{
    Buffer out(FormatBuilders::GzipMemberSize(Span(raw)));
    FormatBuilders::GunzipInto(Span(raw), {out.bytes.get(), out.size});
    return out;
}

// A whole RZIP file, its decoded length from its header.
Buffer Unrzip(const Buffer& raw)
{
    Buffer out(FormatBuilders::RzipSize(Span(raw)));
    FormatBuilders::UnrzipInto(Span(raw), {out.bytes.get(), out.size});
    return out;
}

// The level Snes9x, Mednafen and RetroArch write with, zlib's other
// settings at their defaults.
constexpr int Level = 6;

// bsnes' run-length code (1-byte units, runs of 4 and more): a 64-bit
// size, then packets of literals (b + 1 follow) or of one repeated byte
// ((b & 127) + 4 times).
Buffer UnRle(const std::uint8_t* in, std::size_t length)
{
    std::uint64_t size = 0;
    for (int i = 0; i < 8; ++i)
        size |= std::uint64_t{in[i]} << (8 * i);
    Buffer out(size);
    std::size_t at = 8, done = 0;
    while (done < out.size && at < length) {
        const std::uint8_t packet = in[at++];
        if (packet < 128) {
            std::memcpy(out.bytes.get() + done, in + at, packet + 1u);
            at += packet + 1u;
            done += packet + 1u;
        } else {
            std::memset(out.bytes.get() + done, in[at++], (packet & 127u) + 4u);
            done += (packet & 127u) + 4u;
        }
    }
    if (done != out.size || at != length)
        std::abort();
    return out;
}

// The same code, runs of 4 and more taken greedily, into to (room for the
// worst case); returns the coded length.
std::size_t Rle(const Buffer& data, std::uint8_t* to)
{
    PutLe32(to, data.size, 8);
    std::size_t out = 8, literalStart = 0, at = 0;
    const std::uint8_t* in = data.bytes.get();
    const auto literals = [&](std::size_t end) {
        to[out++] = static_cast<std::uint8_t>(end - literalStart - 1);
        std::memcpy(to + out, in + literalStart, end - literalStart);
        out += end - literalStart;
    };
    while (at < data.size) {
        std::size_t run = 1;
        while (at + run < data.size && run < 131 && in[at + run] == in[at])
            ++run;
        if (run >= 4) {
            if (at > literalStart)
                literals(at);
            to[out++] = static_cast<std::uint8_t>(128 | (run - 4));
            to[out++] = in[at];
            literalStart = at += run;
        } else if (++at - literalStart == 128) {
            literals(at);
            literalStart = at;
        }
    }
    if (at > literalStart)
        literals(at);
    return out;
}

// A .bsz of one stored entry: its local header (30 bytes and the name), the
// .bst (three words, the coded state, the preview), the central directory.
std::size_t BstAt(const Buffer& raw)
{
    const std::uint8_t* in = raw.bytes.get();
    return 30 + (in[26] | in[27] << 8) + (in[28] | in[29] << 8);
}

// The entry's CRC checked, as any reader of a ZIP entry does.
Buffer UnBsz(const Buffer& raw)
{
    const std::uint8_t* bst = raw.bytes.get() + BstAt(raw);
    if (crc32(0, bst, static_cast<uInt>(Le32(raw.bytes.get() + 18))) != Le32(raw.bytes.get() + 14))
        std::abort();
    return UnRle(bst + 12, Le32(bst + 4));
}

// The archive again: the local header with the new CRC and sizes, the new
// .bst, the central directory with them too and the end record's offset.
Buffer Bsz(const Buffer& decoded, const Buffer& raw)
{
    const std::size_t bstAt = BstAt(raw);
    const std::uint8_t* oldBst = raw.bytes.get() + bstAt;
    const std::size_t oldBstSize = Le32(raw.bytes.get() + 18);
    const std::size_t previewSize = Le32(oldBst + 8);
    const std::size_t directory = bstAt + oldBstSize;
    const std::size_t directorySize = raw.size - directory;
    Buffer out(bstAt + 12 + 8 + decoded.size + decoded.size / 128 + 1 + previewSize + directorySize);
    std::uint8_t* to = out.bytes.get();
    std::memcpy(to, raw.bytes.get(), bstAt);
    std::uint8_t* bst = to + bstAt;
    const std::size_t coded = Rle(decoded, bst + 12);
    std::memcpy(bst, oldBst, 12);
    PutLe32(bst + 4, coded);
    std::memcpy(bst + 12 + coded, oldBst + 12 + Le32(oldBst + 4), previewSize);
    const std::size_t bstSize = 12 + coded + previewSize;
    const auto crc = static_cast<std::uint32_t>(crc32(0, bst, static_cast<uInt>(bstSize)));
    PutLe32(to + 14, crc);
    PutLe32(to + 18, bstSize);
    PutLe32(to + 22, bstSize);
    std::uint8_t* dir = bst + bstSize;
    std::memcpy(dir, raw.bytes.get() + directory, directorySize);
    PutLe32(dir + 16, crc);
    PutLe32(dir + 20, bstSize);
    PutLe32(dir + 24, bstSize);
    PutLe32(dir + directorySize - 22 + 16, bstAt + bstSize);
    out.size = bstAt + bstSize + directorySize;
    return out;
}

// Mesen 2 (format 4): the header up to the flag byte, the unpacked and
// packed sizes, the body's zlib stream (level 1).
constexpr std::size_t MesenFlagAt = 62;

Buffer UnMesen(const Buffer& raw)
{
    const std::uint8_t* in = raw.bytes.get();
    Buffer out(MesenFlagAt + 1 + Le32(in + MesenFlagAt + 1));
    std::memcpy(out.bytes.get(), in, MesenFlagAt);
    out.bytes[MesenFlagAt] = 0;
    uLongf produced = static_cast<uLongf>(out.size - MesenFlagAt - 1);
    if (uncompress(out.bytes.get() + MesenFlagAt + 1, &produced, in + MesenFlagAt + 9, Le32(in + MesenFlagAt + 5)) !=
        Z_OK)
        std::abort();
    return out;
}

Buffer Mesen(const Buffer& decoded)
{
    const std::size_t body = decoded.size - MesenFlagAt - 1;
    uLongf packed = compressBound(static_cast<uLong>(body));
    Buffer out(MesenFlagAt + 9 + packed);
    std::uint8_t* to = out.bytes.get();
    std::memcpy(to, decoded.bytes.get(), MesenFlagAt);
    to[MesenFlagAt] = 1;
    if (compress2(to + MesenFlagAt + 9, &packed, decoded.bytes.get() + MesenFlagAt + 1, static_cast<uLong>(body), 1) !=
        Z_OK)
        std::abort();
    PutLe32(to + MesenFlagAt + 1, body);
    PutLe32(to + MesenFlagAt + 5, packed);
    out.size = MesenFlagAt + 9 + packed;
    return out;
}

Buffer Decode(const Buffer& raw, Coding coding)
{
    switch (coding) {
    case Coding::Gzip:
        return Gunzip(raw);
    case Coding::Rzip:
        return Unrzip(raw);
    case Coding::Bsz:
        return UnBsz(raw);
    case Coding::Mesen:
        break;
    }
    return UnMesen(raw);
}

// A complete file beside the state, flushed, then renamed over it, and the
// folder flushed: the new name on disk when the save is reported done, as
// the editor's replacement has it.
void Replace(const std::filesystem::path& path, std::span<const std::uint8_t> encoded);

// The decoded state encoded again as the raw file was (gzip and RZIP by
// the tests' encoders, at the emulators' level), in place of the file.
void EncodeOver(const std::filesystem::path& path, const Buffer& decoded, const Buffer& raw, Coding coding)
{
    switch (coding) {
    case Coding::Gzip:
        return Replace(path, FormatBuilders::Gzip(Span(decoded), Level));
    case Coding::Rzip:
        return Replace(path, FormatBuilders::Rzip(Span(decoded), FormatBuilders::RzipChunkSize(Span(raw))));
    case Coding::Bsz:
        return Replace(path, Span(Bsz(decoded, raw)));
    case Coding::Mesen:
        break;
    }
    Replace(path, Span(Mesen(decoded)));
}

void Replace(const std::filesystem::path& path, std::span<const std::uint8_t> encoded)
{
    std::string temporary = (path.parent_path() / ("." + path.filename().native() + ".XXXXXX")).native();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0 || ::write(fd, encoded.data(), encoded.size()) != static_cast<ssize_t>(encoded.size()) ||
        ::fsync(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0)
        std::abort();
    ::close(fd);
    const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fsync(folder) != 0)
        std::abort();
    ::close(folder);
}

// The floor's load of a compressed state: read, decode, the 11 bytes.
Buffer DecodeHeld(int fd, const PackedState& packed, Buffer& raw)
{
    raw = ReadWhole(fd);
    Buffer decoded = Decode(raw, packed.coding);
    for (FieldId id : LoadOrder)
        benchmark::DoNotOptimize(decoded.bytes[packed.ramOffset + SaveState::FieldOf(id).address]);
    return decoded;
}

// The states, built once in a folder of their own (removed at exit). Each
// is checked first: CommandFile and the floor find the same bytes there.
const PackedState& StateOf(Packed kind)
{
    static const TemporaryFolder folder;
    static const std::array<PackedState, 5> states = [] {
        using namespace FormatBuilders;
        const Bytes ram = TestRam();
        const auto make = [&ram](const char* name, const Bytes& content, Coding coding, std::size_t ramOffset) {
            PackedState packed{folder.path() / name, coding, ramOffset};
            StateFile::Write(packed.path, std::string(content.begin(), content.end()));
            std::vector<std::uint8_t> read;
            {
                const CommandFile file(packed.path, CommandFile::Access::Read);
                for (const SaveState::Field& field : SaveState::Fields)
                    read.push_back(file.ReadRam(field.address));
            }
            const int fd = OpenHeld(packed.path.c_str(), O_RDONLY);
            Buffer raw(0);
            const Buffer decoded = DecodeHeld(fd, packed, raw);
            ::close(fd);
            for (std::size_t i = 0; i < SaveState::Fields.size(); ++i)
                if (const std::uint32_t address = SaveState::Fields[i].address;
                    read[i] != ram[address] || decoded.bytes[ramOffset + address] != ram[address]) {
                    std::fprintf(stderr, "%s: the work RAM is not where the benchmark reads it\n", name);
                    std::abort();
                }
            return packed;
        };
        constexpr std::size_t sram = 2048;
        return std::array<PackedState, 5>{
            make("Super Mario World.000", Snes9xFile(ram, 12, true), Coding::Gzip, Snes9xV12RamOffset),
            make("Super Mario World.mc0", MednafenFaustFile(ram, true), Coding::Gzip, MednafenFaustRamOffset),
            make("Super Mario World.state", RetroArchFile(MercuryState(MercuryProfile::Accuracy, sram, ram), true),
                 Coding::Rzip, RastateCoreOffset + MercuryRamOffsetWithoutSram + sram),
            // A preview's worth of coded bytes beside the state.
            make("Super Mario World.bsz", ZipArchive({{"Quick/Slot 1.bst", Bst(BsnesState(ram), Filler(30000, 40))}}),
                 Coding::Bsz, BsnesRamOffset),
            make("Super Mario World_1.mss", MesenState(ram), Coding::Mesen, MesenRamOffset)};
    }();
    return states[static_cast<std::size_t>(kind)];
}

void PackedLoad(benchmark::State& state, Packed kind)
{
    const std::filesystem::path& path = StateOf(kind).path;
    for (auto _ : state)
        LoadCommand(path);
}

void PackedLoadFloor(benchmark::State& state, Packed kind)
{
    const PackedState& packed = StateOf(kind);
    for (auto _ : state) {
        const int fd = OpenHeld(packed.path.c_str(), O_RDONLY);
        Buffer raw(0);
        benchmark::DoNotOptimize(DecodeHeld(fd, packed, raw));
        ::close(fd);
    }
}

void PackedSave(benchmark::State& state, Packed kind)
{
    const std::filesystem::path& path = StateOf(kind).path;
    for (auto _ : state)
        SaveCommand(path);
}

// Read, decode, the 11 bytes; the bytes changed, encoded again at the
// same level, a file beside it, fsync, rename, the folder's fsync; the 11
// bytes again.
void PackedSaveFloor(benchmark::State& state, Packed kind)
{
    const PackedState& packed = StateOf(kind);
    const std::vector<RamWrite>& writes = SaveRamWrites();
    for (auto _ : state) {
        const int fd = OpenHeld(packed.path.c_str(), O_RDWR);
        Buffer raw(0);
        Buffer decoded = DecodeHeld(fd, packed, raw);
        for (const RamWrite& write : writes)
            decoded.bytes[packed.ramOffset + write.address] = write.value;
        EncodeOver(packed.path, decoded, raw, packed.coding);
        ::close(fd);
        for (FieldId id : LoadOrder)
            benchmark::DoNotOptimize(decoded.bytes[packed.ramOffset + SaveState::FieldOf(id).address]);
    }
}

}  // namespace

BENCHMARK(FieldLoad);
BENCHMARK(FieldLoadFloor);
BENCHMARK(FieldSave);
BENCHMARK(FieldSaveFloor);
BENCHMARK(IsSaveState);
BENCHMARK(IsSaveStateFloor);
BENCHMARK(ZsnesLoad);
BENCHMARK(ZsnesLoadFloor);
BENCHMARK(ZsnesSave);
BENCHMARK(ZsnesSaveFloor);
BENCHMARK_CAPTURE(PackedLoad, Snes9xGzip, Packed::Snes9xGzip);
BENCHMARK_CAPTURE(PackedLoadFloor, Snes9xGzip, Packed::Snes9xGzip);
BENCHMARK_CAPTURE(PackedSave, Snes9xGzip, Packed::Snes9xGzip);
BENCHMARK_CAPTURE(PackedSaveFloor, Snes9xGzip, Packed::Snes9xGzip);
BENCHMARK_CAPTURE(PackedLoad, MednafenGzip, Packed::MednafenGzip);
BENCHMARK_CAPTURE(PackedLoadFloor, MednafenGzip, Packed::MednafenGzip);
BENCHMARK_CAPTURE(PackedSave, MednafenGzip, Packed::MednafenGzip);
BENCHMARK_CAPTURE(PackedSaveFloor, MednafenGzip, Packed::MednafenGzip);
BENCHMARK_CAPTURE(PackedLoad, RetroArchRzip, Packed::RetroArchRzip);
BENCHMARK_CAPTURE(PackedLoadFloor, RetroArchRzip, Packed::RetroArchRzip);
BENCHMARK_CAPTURE(PackedSave, RetroArchRzip, Packed::RetroArchRzip);
BENCHMARK_CAPTURE(PackedSaveFloor, RetroArchRzip, Packed::RetroArchRzip);
BENCHMARK_CAPTURE(PackedLoad, Bsz, Packed::Bsz);
BENCHMARK_CAPTURE(PackedLoadFloor, Bsz, Packed::Bsz);
BENCHMARK_CAPTURE(PackedSave, Bsz, Packed::Bsz);
BENCHMARK_CAPTURE(PackedSaveFloor, Bsz, Packed::Bsz);
BENCHMARK_CAPTURE(PackedLoad, Mesen, Packed::Mesen);
BENCHMARK_CAPTURE(PackedLoadFloor, Mesen, Packed::Mesen);
BENCHMARK_CAPTURE(PackedSave, Mesen, Packed::Mesen);
BENCHMARK_CAPTURE(PackedSaveFloor, Mesen, Packed::Mesen);

BENCHMARK_MAIN();
