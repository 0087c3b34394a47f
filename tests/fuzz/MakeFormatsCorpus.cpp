// Writes the seed corpus of the state-formats fuzz target (corpus-formats/)
// from the synthetic states: one of each container and compression, and
// beginnings of each. Run by hand when the builders change:
//   cmake --build <dir> --target make_formats_corpus
//   <dir>/tests/fuzz/make_formats_corpus tests/fuzz/corpus-formats

#include "tests/support/FormatBuilders.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fb = FormatBuilders;

namespace {

// Copies the first length bytes. The min keeps the end iterator inside the data, because one past
// the end would be undefined behaviour: a source shorter than length comes back whole, and an
// empty one gives an empty result.
fb::Bytes Start(const fb::Bytes& bytes, std::size_t length)
{
    return fb::Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
}

// The game's battery save: file A saved (main and backup), B erased, C never
// saved, the rest the emulator's 0xFF.
fb::Bytes BatterySave()
{
    // 2048 bytes of 0xFF to begin with; whatever the steps below leave untouched keeps that value.
    // The slots are 143 bytes (0x8F) long, three main copies followed by three backups, so the
    // first backup starts at 3 * 143 = 429 = 0x1AD.
    fb::Bytes battery(2048, 0xFF);
    // Both passes write the same bytes, so the main copy and its backup match. The sum starts from
    // zero in each pass, since each copy carries its own check.
    for (const std::size_t offset : {0x000u, 0x1ADu}) {
        unsigned sum = 0;
        for (std::size_t i = 0; i < 141; ++i) {
            // The pattern runs 0x80, 1, 2, 3, 0, 0x80, 2, 3, 0 and so on. It depends only on i, so
            // each run of the program gives the same file.
            battery[offset + i] = static_cast<std::uint8_t>(i % 5 == 0 ? 0x80 : i & 3);
            sum += battery[offset + i];
        }
        // Data sum and check add up to 0x5A5A in 16 bits. Here the 141 bytes sum to 29 * 0x80 +
        // 168 = 3880 (0x0F28), so the check is 0x4B32, stored low byte first as 32 4B.
        const unsigned check = (0x5A5Au - sum) & 0xFFFFu;
        battery[offset + 141] = static_cast<std::uint8_t>(check & 0xFF);
        battery[offset + 142] = static_cast<std::uint8_t>(check >> 8);
    }
    // The second slot, main and backup, is all zero, check bytes included: 0x08F is 0x000 + 143
    // and 0x23C is 0x1AD + 143. The third slot, from 0x11E, stays 0xFF.
    std::fill_n(battery.begin() + 0x08F, 143, 0x00);
    std::fill_n(battery.begin() + 0x23C, 143, 0x00);
    return battery;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_formats_corpus FOLDER\n");
        // 2 means wrong usage and 1 a seed that could not be written, so a caller can tell them
        // apart.
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    // Makes missing parent folders too and accepts a folder that already exists. Files there under
    // other names are left alone, so a seed that is renamed leaves its old file behind.
    std::filesystem::create_directories(folder);

    // The builders' RAM and filler repeat with short periods: each compressed
    // state is a few KB.
    const fb::Bytes ram = fb::TestRam(7);
    // These three stay uncompressed because several seeds are made from each: whole inside a
    // container, or cut short.
    const fb::Bytes snes9x = fb::Snes9xStream(ram, 12);
    const fb::Bytes mercury = fb::MercuryState(fb::MercuryProfile::Accuracy, 2048, ram);
    const fb::Bytes faust = fb::MednafenFaustState(ram);
    std::string zsnes = "ZSNES Save State File V143\x1A\x8F";
    // Only appends: the signature stays in front and 0x55 fills the rest up to 11241 bytes.
    zsnes.resize(11241, '\x55');

    // Each pair is a file name and its content. Where Start stands decides what is damaged: around
    // a plain state it cuts the state itself, around Gzip or RetroArchFile it cuts the finished
    // container in the middle of its data. The last seed exists only in builds with
    // KESTROVE_HAVE_ZSTD, so a build without it writes one file fewer.
    const std::vector<std::pair<std::string, fb::Bytes>> seeds = {
        {"snes9x-12.gz", fb::Gzip(snes9x)},
        {"snes9x-11-two-members.gz", fb::GzipTwoMembers(fb::Snes9xStream(ram, 11), 70000)},
        {"retroarch-snes9x.rzip", fb::RetroArchFile(snes9x, true)},
        {"retroarch-accuracy-2k.rzip", fb::RetroArchFile(mercury, true)},
        {"retroarch-balanced-8k-small-chunks.rzip",
         fb::Rzip(fb::Rastate(fb::MercuryState(fb::MercuryProfile::Balanced, 8192, ram)), 65536)},
        {"retroarch-performance-bare.gz", fb::Gzip(fb::MercuryState(fb::MercuryProfile::Performance, 0, ram))},
        {"mednafen-faust.gz", fb::Gzip(faust)},
        {"mednafen-snes.gz", fb::Gzip(fb::MednafenSnesState(ram))},
        {"zsnes-smallest", fb::Bytes(zsnes.begin(), zsnes.end())},
        {"snes9x-start", Start(snes9x, 120)},
        {"rastate-start", Start(fb::Rastate(snes9x), 120)},
        {"mednafen-start", Start(faust, 64)},
        {"mednafen-no-preview", fb::MednafenState({{"SNES", {{"MemSelect", {1}}, {"WRAM", {1, 2, 3}}}}}, 0, 0)},
        {"mercury-start", Start(mercury, 640)},
        {"rzip-start", Start(fb::RetroArchFile(snes9x, true), 40)},
        {"gzip-start", Start(fb::Gzip(snes9x), 24)},
        {"bsnes.bsz", fb::ZipArchive({{"Quick/Slot 1.bst", fb::Bst(fb::BsnesState(ram), fb::Filler(64, 1))},
                                      {"Quick/Undo.bst", fb::Bst(fb::BsnesState(ram, "115"), {})}})},
        {"bsnes-deflated.bsz", fb::ZipArchive({{"Quick/Slot 2.bst", fb::Bst(fb::BsnesState(ram), {})}}, true)},
        {"bsnes.bst", fb::Bst(fb::BsnesState(ram), fb::Filler(64, 2))},
        {"bsnes-start.bst", Start(fb::Bst(fb::BsnesState(ram), {}), 40)},
        {"higan-slot-1.bst", fb::HiganState(ram, 16)},
        {"higan-msvc-slot-2.bst", fb::HiganState(ram, 8)},
        {"ares-125.bs1", fb::AresState(ram, "125")},
        {"ares-v146.bs1", fb::AresState(ram, "v146")},
        {"mesen-4.mss", fb::MesenState(ram, 4, true)},
        {"mesen-3-plain.mss", fb::MesenState(ram, 3, false)},
        {"retroarch-bsnes.rzip", fb::RetroArchFile(fb::BsnesState(ram), true)},
        {"battery-save.srm", BatterySave()},
#ifdef KESTROVE_HAVE_ZSTD
        {"retroarch-snes9x.rzip2", fb::Rzip2(fb::Rastate(snes9x), 65536)},
#endif
    };
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A file that could not be opened also ends here, as writing to it leaves the stream
        // failed. Seeds written before it stay in the folder.
        if (!out)
            return 1;
        std::printf("%s: %zu bytes\n", name.c_str(), bytes.size());
    }
    return 0;
}
