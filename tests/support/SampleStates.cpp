/*
 * Builds synthetic save states in memory and on disk, and decodes them again so that tests can
 * judge what was written. Each catalogue entry pairs a build function with the decoder that undoes
 * its container, and its RAM offset counts in the decoded bytes, not in the file. A SampleFile
 * builds one entry into a folder of its own, keeps those first bytes for comparison and reads the
 * disk afresh whenever the current ones are asked for. The cutting and patching helpers work on
 * copies, so the caller's bytes stay as they were.
 */
#include "tests/support/SampleStates.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace Samples {

namespace {

// The decoder of the plain containers: with it a test can call decode on a sample without asking
// whether it is compressed.
Bytes Same(const Bytes& file)
{
    return file;
}

}  // namespace

Bytes ZsnesState(const Bytes& ram)
{
    const std::string content = StateFile::Content();
    Bytes bytes(content.begin(), content.end());
    // Copies no more than fits: 275 * 1024 - 0xC13 leaves 278509 bytes, so 128 KiB of RAM goes in
    // whole. After a shorter ram the bytes keep what StateFile::Content put there.
    const std::size_t length = std::min(ram.size(), bytes.size() - 0xC13);
    std::copy(ram.begin(), ram.begin() + static_cast<std::ptrdiff_t>(length), bytes.begin() + 0xC13);
    return bytes;
}

const std::vector<Sample>& All()
{
    using namespace FormatBuilders;
    // Built on the first call and kept until the program ends, so references to entries stay
    // valid. A wrapper's header adds to the offset: with RetroArch's 16 bytes in front, the Snes9x
    // stream's 68136 becomes 16 + 68136.
    static const std::vector<Sample> samples{
        {"ZSNES", ZsnesState, Same, 0xC13, Emulator::Zsnes, Compression::None, "mario.zst", true},
        {"Snes9x v12 gzip", [](const Bytes& r) { return Snes9xFile(r, 12, true); }, Gunzip, 68136, Emulator::Snes9x,
         Compression::Gzip, "mario.000", false},
        {"Snes9x v11 plain", [](const Bytes& r) { return Snes9xFile(r, 11, false); }, Same, 68112, Emulator::Snes9x,
         Compression::None, "mario.001", true},
        {"RetroArch Snes9x core RZIP", [](const Bytes& r) { return RetroArchFile(Snes9xStream(r, 12), true); }, Unrzip,
         16 + 68136, Emulator::RetroArch, Compression::Rzip, "mario.state", false},
        {"RetroArch bsnes-mercury Balanced 8 KiB plain",
         [](const Bytes& r) { return RetroArchFile(MercuryState(MercuryProfile::Balanced, 8192, r), false); }, Same,
         16 + 10915 + 8192, Emulator::RetroArch, Compression::None, "mario.state1", true},
        {"RetroArch bsnes-mercury Accuracy RZIP",
         [](const Bytes& r) { return RetroArchFile(MercuryState(MercuryProfile::Accuracy, 2048, r), true); }, Unrzip,
         16 + 10915 + 2048, Emulator::RetroArch, Compression::Rzip, "mario.state2", false},
        {"Mednafen snes_faust gzip", [](const Bytes& r) { return MednafenFaustFile(r, true); }, Gunzip, 172124,
         Emulator::Mednafen, Compression::Gzip, "mario.mc0", false},
        {"Mednafen snes plain", [](const Bytes& r) { return MednafenSnesFile(r, false); }, Same, 172636,
         Emulator::Mednafen, Compression::None, "mario.mca", true},
        {"bsnes .bsz",
         [](const Bytes& r) {
             // The two slots hold different RAM, so decoding Slot 1 by mistake would give
             // TestRam(9) instead of the RAM asked for.
             return ZipArchive({{"Quick/Slot 1.bst", Bst(BsnesState(TestRam(9)), Filler(300, 1))},
                                {"Quick/Slot 2.bst", Bst(BsnesState(r), Filler(300, 2))}});
         },
         UnBsz, BsnesRamOffset, Emulator::Bsnes, Compression::Bsz, "mario.bsz", false},
        {"bsnes .bst", [](const Bytes& r) { return Bst(BsnesState(r, "115"), {}); }, UnBst, BsnesRamOffset,
         Emulator::Bsnes, Compression::Bst, "Slot 1.bst", false},
        {"higan", [](const Bytes& r) { return HiganState(r, 16); }, Same, HiganRamOffset, Emulator::Higan,
         Compression::None, "Slot 1.bst", true},
        {"higan MSVC build", [](const Bytes& r) { return HiganState(r, 8); }, Same, HiganMsvcRamOffset, Emulator::Higan,
         Compression::None, "Slot 2.bst", true},
        {"ares 125", [](const Bytes& r) { return AresState(r, "125"); }, Same, Ares125RamOffset, Emulator::Ares,
         Compression::None, "mario.bs1", true},
        {"Mesen 2 packed", [](const Bytes& r) { return MesenState(r, 4, true); }, MesenUnpacked, MesenRamOffset,
         Emulator::Mesen, Compression::Mesen, "mario_1.mss", false},
        {"Mesen 2 format 3 plain", [](const Bytes& r) { return MesenState(r, 3, false); }, Same, MesenRamOffset + 40,
         Emulator::Mesen, Compression::None, "mario_2.mss", true},
#ifdef KESTROVE_HAVE_ZSTD
        {"RetroArch Snes9x core RZIP 2", [](const Bytes& r) { return Rzip2(Rastate(Snes9xStream(r, 12))); }, Unrzip2,
         16 + 68136, Emulator::RetroArch, Compression::Rzip, "mario.state3", false},
#endif
    };
    return samples;
}

const Sample& Named(const std::string& name)
{
    // Compares the text, not the pointers, because one side is a std::string; case and spaces
    // count.
    for (const Sample& sample : All())
        if (sample.name == name)
            return sample;
    throw std::invalid_argument("no sample state named " + name);
}

// Returns copies, in catalogue order. A SampleFile made from one of them refers to it, so the
// vector must outlive that SampleFile.
std::vector<Sample> InPlace()
{
    std::vector<Sample> chosen;
    std::copy_if(All().begin(), All().end(), std::back_inserter(chosen), [](const Sample& s) { return s.inPlace; });
    return chosen;
}

std::vector<Sample> Replaced()
{
    std::vector<Sample> chosen;
    // The exact opposite of the condition in InPlace(), so a sample lands in one of the two lists
    // and never in both.
    std::copy_if(All().begin(), All().end(), std::back_inserter(chosen), [](const Sample& s) { return !s.inPlace; });
    return chosen;
}

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Sample.
void PrintTo(const Sample& sample, std::ostream* out)
{
    *out << sample.name;
}

std::string TestName(const Sample& sample)
{
    std::string name;
    // "bsnes .bsz" becomes "bsnesbsz". Samples whose names differ only in spaces or punctuation
    // would end up with the same name, and gtest wants parameter names unique. The cast is needed
    // because isalnum is undefined for a negative char.
    for (const char c : std::string(sample.name))
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name;
}

Bytes Cut(Bytes bytes, std::size_t length)
{
    // A length beyond the end pads with zero bytes instead of cutting.
    bytes.resize(length);
    return bytes;
}

Bytes Appended(Bytes bytes, const Bytes& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

Bytes Patched(Bytes bytes, std::size_t at, std::uint8_t value)
{
    // at() throws std::out_of_range for an offset past the end; the bytes never grow here.
    bytes.at(at) = value;
    return bytes;
}

Bytes PatchLe32(Bytes bytes, std::size_t at, std::uint32_t value)
{
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    for (std::size_t i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

Bytes ReadBytes(const std::filesystem::path& path)
{
    const std::string content = StateFile::Read(path);
    return Bytes(content.begin(), content.end());
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    StateFile::Write(path, std::string(bytes.begin(), bytes.end()));
}

// folder_ is declared before path_, so the folder exists when the path is formed; keep that order
// in the class.
SampleFile::SampleFile(const Sample& sample, const Bytes& ram)
    : sample_(sample), path_(folder_.path() / sample.fileName), original_(sample.build(ram))
{
    WriteBytes(path_, original_);
}

void SampleFile::Rewrite(const Bytes& ram) const
{
    // original_ is left alone, so originalDecoded() still describes the RAM given to the
    // constructor.
    WriteBytes(path_, sample_.build(ram));
}

Bytes SampleFile::bytes() const
{
    return ReadBytes(path_);
}

Bytes SampleFile::decoded() const
{
    return sample_.decode(bytes());
}

Bytes SampleFile::originalDecoded() const
{
    return sample_.decode(original_);
}

std::vector<std::string> SampleFile::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorted names can be compared with a fixed list, which also
    // reveals leftover files.
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::int32_t, unsigned char> ValidFields(std::map<std::int32_t, unsigned char> chosen)
{
    using namespace ZsnesOffset;
    // The time is three separate digits, 3, 0 and 0 for 300. A value listed with its copy is the
    // same in both, so a test that changes one must pass the other too if they are to agree.
    std::map<std::int32_t, unsigned char> all{
        {TimeHundreds, 3}, {TimeTens, 0},      {TimeUnits, 0},   {LevelsPassed, 12}, {Lives, 5},     {Coins, 10},
        {MarioType, 1},    {MarioTypeCopy, 1}, {BonusGames, 7},  {Brightness, 15},   {SpareItem, 2}, {SpareItemCopy, 2},
        {Yoshi, 6},        {YoshiCarried, 6},  {YoshiColour, 6}, {GameMode, 0x14},   {PlayerTurn, 0}};
    // Chosen values win, and an offset not in the table is added: {Lives, 9} replaces the 5, while
    // {SaveDialog, 1} becomes a further entry.
    for (const auto& [offset, value] : chosen)
        all[offset] = value;
    return all;
}

}  // namespace Samples
