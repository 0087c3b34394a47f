// The worst states Kestrove accepts, loaded and saved as the editor does it:
// every coding at the largest size its file may have and its decoded
// content may reach, RZIP at every kind of chunk size from one byte up to
// the whole state.
//
// Load: the file opened through CommandFile, decoded, the 11 fields read.
// Save: the same opened for writing, the 11 fields compared, the field
// bytes written (the whole replacement, on a real file in a temporary
// folder), the 11 fields reloaded. Every save starts from the crafted file
// as built: a save writes RZIP back at RetroArch's own chunk size.
//
//   bench_limits [Google Benchmark options]  time per case (Load/..., Save/...)
//   bench_limits --peak [case...]            each case's load and save in a
//                                            fresh process of its own: the
//                                            times, the CPU time and the peak
//                                            resident size (VmHWM), one line
//                                            a case
//
// The states are built once per run; the largest take a few seconds each.

#include "state/CommandFile.h"
#include "state/Formats.h"
#include "state/SaveStateLayout.h"
#include "tests/support/FormatBuilders.h"
#include "tests/support/StateFile.h"

#include <benchmark/benchmark.h>
#include <zlib.h>
#ifdef KESTROVE_HAVE_ZSTD
#include <zstd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using FormatBuilders::Bytes;
using SaveState::CommandFile;
using SaveState::MaxDecodedSize;
using SaveState::MaxFileSize;

// ------------------------------------------------------------ content

// What fills a state beside its work RAM: Noise does not compress at all
// (the largest file for its content), Sparse compresses to about half with
// many short matches (deflate's slowest kind of work).
enum class Fill { Noise, Sparse };

Bytes Filling(std::size_t length, Fill fill)
{
    Bytes out(length);
    std::mt19937_64 random(20261216);
    for (std::size_t at = 0; at < length; at += 8) {
        std::uint64_t word = random();
        if (fill == Fill::Sparse)
            word &= 0x0F0F0F0F0F0F0F0Full;
        std::memcpy(out.data() + at, &word, std::min<std::size_t>(8, length - at));
    }
    return out;
}

// A RetroArch state of about size bytes: the bsnes-mercury core's state,
// then a block of filling.
Bytes RetroArchState(std::size_t size, Fill fill)
{
    using namespace FormatBuilders;
    const Bytes core = MercuryState(MercuryProfile::Accuracy, 2048, TestRam());
    const std::size_t used = 8 + 8 + core.size() + 8 + 8 + 8 + 8;
    const std::size_t padding = size > used ? size - used : 0;
    return RastateBlocks({{"MEM ", core}, {"PAD ", Filling(padding, fill)}});
}

// bsnes' unpacked state of size bytes: its own layout, the filling after
// the work RAM, the size field counting it.
Bytes BsnesBigState(std::size_t size, Fill fill)
{
    Bytes state = FormatBuilders::BsnesState(FormatBuilders::TestRam());
    if (size > state.size()) {
        const Bytes more = Filling(size - state.size(), fill);
        state.insert(state.end(), more.begin(), more.end());
    }
    for (int i = 0; i < 4; ++i)
        state[4 + i] = static_cast<std::uint8_t>(state.size() >> (8 * i));
    return state;
}

// Mesen 2: the builder's unpacked state and one more entry of filling,
// packed at level 1 as Mesen 2 packs it.
Bytes MesenBig(std::size_t size, Fill fill)
{
    Bytes plain = FormatBuilders::MesenState(FormatBuilders::TestRam(), 4, false);
    // "MSS", the versions, the console, the screenshot (five words, 16
    // bytes), the ROM's name: the flag byte follows.
    const std::size_t flag = 3 + 4 + 4 + 4 + 5 * 4 + 16 + 4 + 7;
    if (plain[flag] != 0)
        std::abort();
    const std::size_t length = size > plain.size() + 16 ? size - plain.size() - 16 : 0;
    const char key[] = "ppu.vram";
    plain.insert(plain.end(), key, key + sizeof key);
    for (int i = 0; i < 4; ++i)
        plain.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    const Bytes more = Filling(length, fill);
    plain.insert(plain.end(), more.begin(), more.end());

    Bytes out(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(flag));
    const std::size_t body = plain.size() - flag - 1;
    uLongf packed = compressBound(static_cast<uLong>(body));
    Bytes stream(packed);
    if (compress2(stream.data(), &packed, plain.data() + flag + 1, static_cast<uLong>(body), 1) != Z_OK)
        std::abort();
    out.push_back(1);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(body >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(packed >> (8 * i)));
    out.insert(out.end(), stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(packed));
    return out;
}

// ------------------------------------------------------------ codings

void PutLe(Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Bytes GzipMembers(const Bytes& content, std::size_t members)
{
    Bytes out;
    const std::size_t piece = (content.size() + members - 1) / members;
    for (std::size_t at = 0; at < content.size(); at += piece) {
        z_stream stream{};
        if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            std::abort();
        const std::size_t length = std::min(piece, content.size() - at);
        const std::size_t start = out.size();
        out.resize(start + deflateBound(&stream, static_cast<uLong>(length)));
        stream.next_in = const_cast<Bytef*>(content.data() + at);
        stream.avail_in = static_cast<uInt>(length);
        stream.next_out = out.data() + start;
        stream.avail_out = static_cast<uInt>(out.size() - start);
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
            std::abort();
        out.resize(out.size() - stream.avail_out);
        deflateEnd(&stream);
    }
    return out;
}

// RZIP of any chunk size, quickly: one stream reset between chunks (small
// memory, level 1: the reader does not care), and for one-byte chunks each
// of the 256 possible streams made once.
Bytes RzipOf(const Bytes& content, std::uint32_t chunkSize, bool zstd)
{
    Bytes out;
    const char* magic = zstd ? "#RZIPv\x02#" : "#RZIPv\x01#";
    out.insert(out.end(), magic, magic + 8);
    PutLe(out, chunkSize, 4);
    PutLe(out, content.size(), 8);
    std::map<std::uint8_t, Bytes> single;
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, 15, 1, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
#ifdef KESTROVE_HAVE_ZSTD
    ZSTD_CCtx* context = ZSTD_createCCtx();
#endif
    Bytes chunk;
    const auto code = [&](const std::uint8_t* data, std::size_t length) {
        if (zstd) {
#ifdef KESTROVE_HAVE_ZSTD
            chunk.resize(ZSTD_compressBound(length));
            const std::size_t written = ZSTD_compressCCtx(context, chunk.data(), chunk.size(), data, length, 1);
            if (ZSTD_isError(written))
                std::abort();
            chunk.resize(written);
#else
            std::abort();
#endif
            return;
        }
        deflateReset(&stream);
        chunk.resize(deflateBound(&stream, static_cast<uLong>(length)));
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(length);
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
            std::abort();
        chunk.resize(chunk.size() - stream.avail_out);
    };
    for (std::size_t at = 0; at < content.size(); at += chunkSize) {
        const std::size_t length = std::min<std::size_t>(chunkSize, content.size() - at);
        const Bytes* coded = &chunk;
        if (length == 1) {
            auto [place, fresh] = single.try_emplace(content[at]);
            if (fresh) {
                code(&content[at], 1);
                place->second = chunk;
            }
            coded = &place->second;
        } else {
            code(content.data() + at, length);
        }
        PutLe(out, coded->size(), 4);
        out.insert(out.end(), coded->begin(), coded->end());
    }
    deflateEnd(&stream);
#ifdef KESTROVE_HAVE_ZSTD
    ZSTD_freeCCtx(context);
#endif
    return out;
}

// ------------------------------------------------------------ cases

struct Case {
    std::string name;
    // The file for a state of about this many decoded bytes.
    std::function<Bytes(std::size_t)> build;
    // How many decoded bytes count against the cap per byte of state (a
    // .bsz holds the state twice: its entry, coded, and the state).
    double layers = 1.0;
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    cases.push_back({"plain", [](std::size_t n) { return RetroArchState(n, Fill::Noise); }});
    cases.push_back({"gzip-noise", [](std::size_t n) { return GzipMembers(RetroArchState(n, Fill::Noise), 1); }});
    cases.push_back({"gzip-sparse", [](std::size_t n) { return GzipMembers(RetroArchState(n, Fill::Sparse), 1); }});
    cases.push_back(
        {"gzip-sparse-64-members", [](std::size_t n) { return GzipMembers(RetroArchState(n, Fill::Sparse), 64); }});
    std::vector<bool> versions{false};
#ifdef KESTROVE_HAVE_ZSTD
    versions.push_back(true);
#endif
    for (const bool zstd : versions)
        for (const std::uint32_t chunk : {1u, 64u, 4096u, 131072u, 0u}) {
            const std::string name = std::string(zstd ? "rzip2" : "rzip1") + "-chunk-" +
                                     (chunk == 0 ? std::string("whole") : std::to_string(chunk));
            cases.push_back({name, [chunk, zstd](std::size_t n) {
                                 return RzipOf(RetroArchState(n, Fill::Sparse),
                                               chunk == 0 ? static_cast<std::uint32_t>(n) : chunk, zstd);
                             }});
        }
    cases.push_back({"mesen-noise", [](std::size_t n) { return MesenBig(n, Fill::Noise); }});
    cases.push_back({"mesen-sparse", [](std::size_t n) { return MesenBig(n, Fill::Sparse); }});
    cases.push_back({"bsz",
                     [](std::size_t n) {
                         const Bytes state = BsnesBigState(n, Fill::Noise);
                         return FormatBuilders::ZipArchive(
                             {{"Quick/Slot 1.bst", FormatBuilders::Bst(state, Bytes(256 * 240 * 2, 0x42))}});
                     },
                     2.01});
    return cases;
}

bool Accepted(const std::filesystem::path& path)
{
    try {
        const CommandFile file(path, CommandFile::Access::Read);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        std::abort();
}

// The largest state of the case that is accepted: as much decoded content
// as the cap allows, less where the file would be larger than the largest
// read. Written to <folder>/<name>.orig; returns the decoded size.
std::size_t BuildLargest(const Case& c, const std::filesystem::path& original)
{
    // The file's size per decoded byte, from a small sample.
    const std::size_t sample = 1u << 20;
    const double ratio = static_cast<double>(c.build(sample).size()) / sample;
    std::size_t size = std::min<std::size_t>(static_cast<std::size_t>((MaxDecodedSize - 65536) / c.layers),
                                             static_cast<std::size_t>((MaxFileSize - 65536) / ratio));
    for (;;) {
        const Bytes file = c.build(size);
        if (file.size() <= MaxFileSize) {
            WriteFile(original, file);
            if (Accepted(original))
                return size;
        }
        size = size / 100 * 99;
        if (size < sample) {
            std::fprintf(stderr, "%s: no state of this kind is accepted\n", c.name.c_str());
            std::exit(1);
        }
    }
}

// ------------------------------------------------------------ the work

constexpr std::array<SaveState::FieldId, 11> LoadOrder{
    SaveState::FieldId::Coins,     SaveState::FieldId::TimeHundreds, SaveState::FieldId::TimeTens,
    SaveState::FieldId::TimeUnits, SaveState::FieldId::MarioType,    SaveState::FieldId::BonusGames,
    SaveState::FieldId::Lives,     SaveState::FieldId::LevelsPassed, SaveState::FieldId::Brightness,
    SaveState::FieldId::SpareItem, SaveState::FieldId::Yoshi};

std::vector<SaveState::RamWrite> Writes()
{
    std::vector<SaveState::RamWrite> list;
    std::uint8_t value = 3;
    for (const SaveState::Field& field : SaveState::Fields) {
        list.push_back({field.address, value});
        if (field.playerCopy)
            list.push_back({*field.playerCopy, value});
        if (field.progressCopy)
            list.push_back({*field.progressCopy, value});
        value = static_cast<std::uint8_t>(value + 7);
    }
    return list;
}

void Load(const std::filesystem::path& path)
{
    const CommandFile file(path, CommandFile::Access::Read);
    for (SaveState::FieldId id : LoadOrder)
        benchmark::DoNotOptimize(file.ReadRam(SaveState::FieldOf(id).address));
}

void Save(const std::filesystem::path& path)
{
    static const std::vector<SaveState::RamWrite> writes = Writes();
    CommandFile file(path, CommandFile::Access::ReadWrite);
    for (const SaveState::Field& field : SaveState::Fields)
        benchmark::DoNotOptimize(file.ReadRam(field.address));
    file.WriteRam(writes);
    for (SaveState::FieldId id : LoadOrder)
        benchmark::DoNotOptimize(file.ReadRam(SaveState::FieldOf(id).address));
}

struct Built {
    std::filesystem::path original;
    std::filesystem::path path;
    std::size_t decoded;
};

const TemporaryFolder& Folder()
{
    static const TemporaryFolder folder;
    return folder;
}

Built BuildCase(const Case& c)
{
    Built built{Folder().path() / (c.name + ".orig"), Folder().path() / (c.name + ".state"), 0};
    built.decoded = BuildLargest(c, built.original);
    return built;
}

void Restore(const Built& built)
{
    std::filesystem::copy_file(built.original, built.path, std::filesystem::copy_options::overwrite_existing);
}

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// In a fresh process: one load, then one save of path; the times.
int RunOnce(const char* path)
{
    try {
        const auto start = std::chrono::steady_clock::now();
        Load(path);
        const auto loaded = std::chrono::steady_clock::now();
        Save(path);
        const auto saved = std::chrono::steady_clock::now();
        // The peak resident size of this process's own memory (VmHWM):
        // ru_maxrss would count the parent's, whose copy the child was until
        // its exec.
        long peak = -1;
        if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, status))
                if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1)
                    break;
            std::fclose(status);
        }
        std::printf("%.1f %.1f %ld\n", Milliseconds(loaded - start), Milliseconds(saved - loaded), peak);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

int RunPeak(const std::vector<std::string>& only)
{
    std::printf("%-24s %10s %10s %9s %9s %9s %9s\n", "case", "decoded", "file", "load ms", "save ms", "cpu ms",
                "peak MiB");
    for (const Case& c : Cases()) {
        if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end())
            continue;
        const Built built = BuildCase(c);
        Restore(built);
        const std::uintmax_t fileSize = std::filesystem::file_size(built.path);
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            std::abort();
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(pipeEnds[1], 1);
            ::close(pipeEnds[0]);
            ::execl("/proc/self/exe", "bench_limits", "--once", built.path.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        char line[128] = {};
        std::size_t got = 0;
        for (ssize_t n; (n = ::read(pipeEnds[0], line + got, sizeof line - 1 - got)) > 0;)
            got += static_cast<std::size_t>(n);
        ::close(pipeEnds[0]);
        int status = 0;
        struct rusage usage {};
        ::wait4(child, &status, 0, &usage);
        double load = -1, save = -1;
        long peak = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::sscanf(line, "%lf %lf %ld", &load, &save, &peak) != 3) {
            std::printf("%-24s failed\n", c.name.c_str());
            continue;
        }
        // The CPU time of the whole process, start-up included: what the
        // machine's other load cannot inflate.
        const double cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
        std::printf("%-24s %10zu %10ju %9.1f %9.1f %9.1f %9.1f\n", c.name.c_str(), built.decoded, fileSize, load, save,
                    cpu, static_cast<double>(peak) / 1024.0);
        std::fflush(stdout);
        std::filesystem::remove(built.original);
        std::filesystem::remove(built.path);
    }
    return 0;
}

void RegisterAll()
{
    for (const Case& c : Cases()) {
        // Built when the case first runs, kept for the rest of the run.
        auto built = std::make_shared<std::optional<Built>>();
        const auto get = [built, c]() -> const Built& {
            if (!*built)
                *built = BuildCase(c);
            return **built;
        };
        benchmark::RegisterBenchmark(("Load/" + c.name).c_str(), [get](benchmark::State& state) {
            const Built& b = get();
            Restore(b);
            for (auto _ : state)
                Load(b.path);
            state.counters["decoded"] = static_cast<double>(b.decoded);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Save/" + c.name).c_str(), [get](benchmark::State& state) {
            const Built& b = get();
            for (auto _ : state) {
                state.PauseTiming();
                Restore(b);
                state.ResumeTiming();
                Save(b.path);
            }
            state.counters["decoded"] = static_cast<double>(b.decoded);
        })->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0)
        return RunOnce(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "--peak") == 0)
        return RunPeak(std::vector<std::string>(argv + 2, argv + argc));
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
