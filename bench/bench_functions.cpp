// One field load and one field save of the editor, through ReadFileByte and
// WriteFileByte, each beside its physical floor: the same bytes through
// plain open/pread/pwrite/close, with no lock and no exceptions.
//
//   bench_functions --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
//
// compares the medians: FieldLoad / FieldLoadFloor and FieldSave /
// FieldSaveFloor.

#include "Functions.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <stdexcept>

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

// A 275 KB state file: the emulator's header, then pseudo-random bytes.
class StateFile {
public:
    StateFile()
    {
        if (!dir_.isValid())
            throw std::runtime_error("no temporary directory");
        name_ = dir_.filePath("Super Mario World.zst");
        path_ = QFile::encodeName(name_);
        QByteArray content("ZSNES Save State File V143\x1A\x8F");
        std::mt19937 random(1);
        while (content.size() < 275 * 1024)
            content.append(static_cast<char>(random()));
        QFile file(name_);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            throw std::runtime_error("cannot write the state file");
    }
    const QString& Name() const { return name_; }
    const char* Path() const { return path_.constData(); }

private:
    QTemporaryDir dir_;
    QString name_;
    QByteArray path_;
};

StateFile& File()
{
    static StateFile file;
    return file;
}

void FieldLoad(benchmark::State& state)
{
    const QString& name = File().Name();
    for (auto _ : state) {
        for (std::int32_t offset : LoadOffsets)
            benchmark::DoNotOptimize(ReadFileByte(offset, name));
    }
    state.SetItemsProcessed(state.iterations() * LoadOffsets.size());
}

void FieldLoadFloor(benchmark::State& state)
{
    const char* path = File().Path();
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
    const QString& name = File().Name();
    for (auto _ : state) {
        for (const Write& write : SaveWrites)
            WriteFileByte(write.offset, name, write.value);
    }
    state.SetItemsProcessed(state.iterations() * SaveWrites.size());
}

void FieldSaveFloor(benchmark::State& state)
{
    const char* path = File().Path();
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

}  // namespace

BENCHMARK(FieldLoad);
BENCHMARK(FieldLoadFloor);
BENCHMARK(FieldSave);
BENCHMARK(FieldSaveFloor);

BENCHMARK_MAIN();
