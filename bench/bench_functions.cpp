// One field load and one field save of the editor, through ReadFileByte and
// WriteFileByte, and one state-file check, each beside its physical floor:
// the same bytes through plain open/pread/pwrite/close, with no lock, no
// checks and no exceptions.
//
//   bench_functions --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
//                   --benchmark_enable_random_interleaving=true
//
// compares the medians: FieldLoad / FieldLoadFloor, FieldSave /
// FieldSaveFloor and IsSaveState / IsSaveStateFloor.

#include "state/Functions.h"
#include "state/StateFileCheck.h"
#include "tests/support/StateFile.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The bytes a field load reads, in its order: coins, the three time digits,
// Mario type, bonus-game count, lives, levels passed, brightness, spare
// item, Yoshi.
constexpr std::array<std::int32_t, 11> LoadOffsets{6610, 6980, 6981, 6982, 3116, 7003,
                                                   6609, 11073, 6593, 6607, 6605};

// The bytes a field save writes, in its order, with values a user might
// save: the three time digits, levels passed, lives, coins, both copies of
// the Mario type, bonus-game count, brightness, both copies of the spare
// item, Yoshi.
struct Write {
    std::int32_t offset;
    std::int32_t value;
};
constexpr std::array<Write, 13> SaveWrites{{{6980, 3},
                                            {6981, 0},
                                            {6982, 0},
                                            {11073, 96},
                                            {6609, 99},
                                            {6610, 50},
                                            {3116, 2},
                                            {6603, 2},
                                            {7003, 12},
                                            {6593, 15},
                                            {6607, 4},
                                            {6613, 4},
                                            {6605, 10}}};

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

}  // namespace

BENCHMARK(FieldLoad);
BENCHMARK(FieldLoadFloor);
BENCHMARK(FieldSave);
BENCHMARK(FieldSaveFloor);
BENCHMARK(IsSaveState);
BENCHMARK(IsSaveStateFloor);

BENCHMARK_MAIN();
