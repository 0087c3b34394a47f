// The state file of one command on real files: every format read and
// written through the one open file, writes all or nothing, and the file
// swapped, re-permitted, filled or turned into a FIFO at every step of a
// command. Standard C++ and GoogleTest; the cases that need POSIX files,
// processes and users are marked for it.

#include "state/CommandFile.h"
#include "state/CommandStep.h"
#include "state/SaveStateLayout.h"
#include "tests/support/FormatBuilders.h"
#include "tests/support/SampleStates.h"
#include "tests/support/StateFile.h"
#ifndef _WIN32
#include "tests/support/FileSizeLimit.h"
#endif
#include "tests/support/StateFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
using FormatBuilders::Bytes;
using SaveState::CommandFile;
using SaveState::RamWrite;

using Samples::ReadBytes;
using Samples::WriteBytes;
using Kind = Samples::Sample;
using KindFile = Samples::SampleFile;

const std::vector<Kind>& Kinds()
{
    return Samples::All();
}

// Every byte a save may write: each field's live byte and its copies (both
// players'), and one block flag.
std::vector<RamWrite> EveryField()
{
    std::vector<RamWrite> writes;
    std::uint8_t value = 0x51;
    for (const SaveState::Field& field : SaveState::Fields) {
        writes.push_back({field.address, value});
        if (field.livePerPlayer)
            writes.push_back({field.address + 1, value});
        if (field.playerCopy) {
            writes.push_back({*field.playerCopy, value});
            writes.push_back({*field.playerCopy + 1, value});
        }
        if (field.progressCopy)
            writes.push_back({*field.progressCopy, value});
        value = static_cast<std::uint8_t>(value + 0x0B);
    }
    writes.push_back({SaveState::FlagOf(SaveState::FlagId::RedBlocks).address, 1});
    return writes;
}

// What the file holds after writes, decoded: the original with those bytes.
Bytes Expected(const KindFile& file, const Kind& kind, const std::vector<RamWrite>& writes)
{
    Bytes expected = file.originalDecoded();
    for (const RamWrite& write : writes)
        expected[kind.ramOffset + write.address] = write.value;
    return expected;
}

class EveryKind : public ::testing::TestWithParam<Kind> {};

std::string KindName(const ::testing::TestParamInfo<Kind>& info)
{
    return Samples::TestName(info.param);
}

TEST_P(EveryKind, ReadsEveryFieldWhereTheEmulatorKeepsTheRam)
{
    const Kind& kind = GetParam();
    KindFile file(kind);
    const Bytes ram = FormatBuilders::TestRam(3);
    CommandFile state(file.path(), CommandFile::Access::Read);
    EXPECT_EQ(state.emulator(), kind.emulator);
    EXPECT_EQ(state.compression(), kind.compression);
    for (const SaveState::Field& field : SaveState::Fields)
        EXPECT_EQ(state.ReadRam(field.address), ram[field.address]) << field.name;
}

TEST_P(EveryKind, WritesEveryFieldAndLeavesEveryOtherByte)
{
    const Kind& kind = GetParam();
    KindFile file(kind);
    const std::vector<RamWrite> writes = EveryField();
    {
        CommandFile state(file.path(), CommandFile::Access::ReadWrite);
        state.WriteRam(writes);
        // The same command reads what it wrote.
        for (const RamWrite& write : writes)
            EXPECT_EQ(state.ReadRam(write.address), write.value) << write.address;
    }
    EXPECT_EQ(file.decoded(), Expected(file, kind, writes));
    // The same kind of compression, by its first bytes.
    const Bytes now = ReadBytes(file.path());
    ASSERT_GE(now.size(), 8u);
    // (A .bst's second word is its coded length: its signature is 4 bytes.)
    const std::ptrdiff_t signature = kind.compression == SaveState::Compression::Bst ? 4 : 8;
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + signature, file.original().begin())) << "another container";
    EXPECT_EQ(file.entries(), (std::vector<std::string>{kind.fileName})) << "a file left beside it";
    // A later command reads the new values.
    CommandFile again(file.path(), CommandFile::Access::Read);
    for (const RamWrite& write : writes)
        EXPECT_EQ(again.ReadRam(write.address), write.value) << write.address;
}

#ifndef _WIN32
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// The restore's path: a whole file put back in the name's place after a
// write, through a link as well; the link stays a link, the file keeps its
// permission bits, and the held file reads the content put back.
TEST_P(EveryKind, WriteWholeFilePutsBackTheWholeFileKeepingItsIdentity)
{
    const Kind& kind = GetParam();
    KindFile file(kind);
    ASSERT_EQ(::chmod(file.path().c_str(), 0640), 0);
    const fs::path link = file.folder() / "link";
    fs::create_symlink(kind.fileName, link);
    CommandFile state(link, CommandFile::Access::ReadWrite);
    const Bytes original = state.ReadContent();
    ASSERT_EQ(original, file.original());
    state.WriteRam(EveryField());
    ASSERT_NE(file.bytes(), file.original());

    state.WriteWholeFile(original);
    EXPECT_EQ(file.bytes(), file.original());
    EXPECT_TRUE(fs::is_symlink(link));
    struct stat status {};
    ASSERT_EQ(::stat(file.path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(file.entries(), Sorted({kind.fileName, "link"})) << "a file left beside it";
    const Bytes ram = FormatBuilders::TestRam(3);
    for (const RamWrite& write : EveryField())
        EXPECT_EQ(state.ReadRam(write.address), ram[write.address]) << write.address;
    // Written again after the restore: into the file put back.
    state.WriteRam({{0x0DBE, 0x63}});
    EXPECT_EQ(file.decoded(), Expected(file, kind, {{0x0DBE, 0x63}}));
}

// Refused, nothing written into either file: content that is no state,
// and another file renamed over the name since the file was held.
TEST_P(EveryKind, WriteWholeFileRefusesNoStateAndAFileSwappedIn)
{
    const Kind& kind = GetParam();
    KindFile file(kind);
    CommandFile state(file.path(), CommandFile::Access::ReadWrite);
    const Bytes original = state.ReadContent();
    EXPECT_THROW(state.WriteWholeFile(Bytes(4096, 7)), SaveState::ENotAState);
    EXPECT_EQ(file.bytes(), original);

    // The held file stays reachable through a second name.
    const fs::path kept = file.folder() / "kept";
    fs::create_hard_link(file.path(), kept);
    const Bytes other = kind.build(FormatBuilders::TestRam(4));
    WriteBytes(file.folder() / "other", other);
    fs::rename(file.folder() / "other", file.path());
    EXPECT_THROW(state.WriteWholeFile(original), SaveState::EReplaced);
    EXPECT_EQ(file.bytes(), other);
    EXPECT_EQ(ReadBytes(kept), original);
    EXPECT_EQ(file.entries(), Sorted({"kept", kind.fileName}));
}
#endif

INSTANTIATE_TEST_SUITE_P(Formats, EveryKind, ::testing::ValuesIn(Kinds()), KindName);

// A state chosen in a file of several is followed by its name when the
// file is read again after a question: bsnes writes the archive anew, the
// state it wrote last at the end. A chosen state no longer there is refused.
TEST(CommandFileEntries, TheChosenStateIsFollowedByItsName)
{
    using namespace FormatBuilders;
    const std::pair<std::string, Bytes> slot1{"Quick/Slot 1.bst", Bst(BsnesState(TestRam(1)), Filler(300, 1))};
    const std::pair<std::string, Bytes> slot2{"Quick/Slot 2.bst", Bst(BsnesState(TestRam(2)), Filler(300, 2))};
    const std::pair<std::string, Bytes> managed{"Managed/castle.bst", Bst(BsnesState(TestRam(3)), Filler(300, 3))};
    TemporaryFolder folder;
    const fs::path path = folder.path() / "smw.bsz";
    WriteBytes(path, ZipArchive({slot1, slot2, managed}));

    CommandFile state(path, CommandFile::Access::ReadWrite, 0);
    EXPECT_EQ(state.ReadRam(0x0DBE), TestRam(1)[0x0DBE]);
    state.Release();
    // Slot 1 saved again by the emulator: now the last entry.
    WriteBytes(path, ZipArchive({slot2, managed, slot1}));
    state.Reacquire();
    EXPECT_EQ(state.entry(), 2u);
    EXPECT_EQ(state.ReadRam(0x0DBE), TestRam(1)[0x0DBE]);
    state.WriteRam({{0x0DBE, 0x63}});
    // (Windows: the held file is read by nobody else.)
    state.Release();
    const auto entries = ZipEntries(ReadBytes(path));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], slot2);
    EXPECT_EQ(entries[1], managed);
    EXPECT_EQ(entries[2].first, slot1.first);
    EXPECT_EQ(UnBst(entries[2].second)[BsnesRamOffset + 0x0DBE], 0x63);

    // Fewer states than its place, slot 1 among them.
    WriteBytes(path, ZipArchive({entries[2]}));
    state.Reacquire();
    EXPECT_EQ(state.entry(), 0u);
    EXPECT_EQ(state.ReadRam(0x0DBE), 0x63);

    // Slot 1 gone: none by its name.
    state.Release();
    WriteBytes(path, ZipArchive({slot2}));
    EXPECT_THROW(state.Reacquire(), SaveState::ENotAState);
}

// What a restore puts back: in a .bsz only the chosen state, as the copy
// taken before the first save holds it; every other state stays as it is
// now (the emulator rewrote Slot 1 since). A file of one state is put back
// whole. A copy without the chosen state, or of another kind, restores
// nothing.
TEST(CommandFileRestore, OnlyTheChosenStateIsPutBack)
{
    using namespace FormatBuilders;
    const std::pair<std::string, Bytes> slot1{"Quick/Slot 1.bst", Bst(BsnesState(TestRam(1)), Filler(300, 1))};
    const std::pair<std::string, Bytes> slot2{"Quick/Slot 2.bst", Bst(BsnesState(TestRam(2)), Filler(300, 2))};
    const std::pair<std::string, Bytes> managed{"Managed/castle.bst", Bst(BsnesState(TestRam(3)), Filler(300, 3))};
    const std::pair<std::string, Bytes> slot1Now{"Quick/Slot 1.bst", Bst(BsnesState(TestRam(4)), Filler(300, 4))};
    TemporaryFolder folder;
    const fs::path path = folder.path() / "smw.bsz";
    const Bytes original = ZipArchive({slot1, slot2, managed});
    WriteBytes(path, original);

    CommandFile state(path, CommandFile::Access::ReadWrite, 1);
    ASSERT_EQ(state.ReadContent(), original);
    state.WriteRam({{0x0DBE, 0x63}});
    state.Release();
    // The emulator writes Slot 1 anew: the archive written again, Slot 1
    // last.
    const auto saved = ZipEntries(ReadBytes(path));
    ASSERT_EQ(saved.size(), 3u);
    ASSERT_EQ(saved[1].first, slot2.first);
    WriteBytes(path, ZipArchive({saved[1], managed, slot1Now}));
    state.Reacquire();
    ASSERT_EQ(state.ReadRam(0x0DBE), 0x63);

    state.WriteWholeFile(state.ContentForRestore(original));
    state.Release();
    const auto restored = ZipEntries(ReadBytes(path));
    ASSERT_EQ(restored.size(), 3u);
    EXPECT_EQ(restored[0], slot2);
    EXPECT_EQ(restored[1], managed);
    EXPECT_EQ(restored[2], slot1Now);
    state.Reacquire();
    EXPECT_EQ(state.ReadRam(0x0DBE), TestRam(2)[0x0DBE]);

    // A copy without Slot 2, a copy of one state: nothing to restore.
    for (const Bytes& copy : {ZipArchive({slot1, managed}), Snes9xFile(TestRam(2), 12, true)})
        EXPECT_THROW(state.ContentForRestore(copy), SaveState::ENotAState);
    EXPECT_THROW(state.ContentForRestore(ZipArchive({{"Quick/Slot 2.bst", Filler(300, 5)}})), SaveState::ENotAState);
    state.Release();

    // A file of one state: the copy itself.
    const fs::path single = folder.path() / "smw.000";
    const Bytes before = Snes9xFile(TestRam(2), 12, true);
    WriteBytes(single, before);
    CommandFile one(single, CommandFile::Access::ReadWrite);
    one.WriteRam({{0x0DBE, 0x63}});
    EXPECT_EQ(one.ContentForRestore(before), before);
}

// The ROM's name a Snes9x state records, and none where nothing records it.
TEST(CommandFileRomName, SnesNineXStatesNameTheirRom)
{
    using namespace FormatBuilders;
    const Bytes ram = TestRam(3);
    Bytes withoutName = Snes9xStream(ram);
    withoutName[14 + 2] = 'X';  // the first block is no longer "NAM"
    Bytes unterminated = Snes9xStream(ram);
    // "Super Mario World (USA).sfc" and its NUL: the NUL becomes a letter.
    unterminated[14 + 11 + 27] = 'x';
    const struct {
        const char* what;
        Bytes file;
        std::string expected;
    } cases[] = {
        {"Snes9x gzip", Snes9xFile(ram, 12, true), "Super Mario World (USA).sfc"},
        {"Snes9x v11 plain", Snes9xFile(ram, 11, false), "Super Mario World (USA).sfc"},
        {"no NAM block first", Gzip(withoutName), ""},
        {"a name without its NUL", unterminated, "Super Mario World (USA).sfcx"},
        {"RetroArch's Snes9x core", RetroArchFile(Snes9xStream(ram), true), ""},
        {"ZSNES", Samples::ZsnesState(ram), ""},
        {"Mednafen", MednafenFaustFile(ram), ""},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        WriteBytes(folder.path() / "smw.000", c.file);
        const CommandFile state(folder.path() / "smw.000", CommandFile::Access::Read);
        EXPECT_EQ(state.RomName(), c.expected) << c.what;
    }
}

// States whose work RAM (or, for ZSNES, the part the editor needs) ends
// exactly where the file ends open, with the RAM's last byte read from the
// file's last; one byte less is refused.
TEST(CommandFileBounds, AStateWhoseRamEndsTheFileOpensAndOneByteLessIsRefused)
{
    using namespace FormatBuilders;
    using Samples::Appended;
    using Samples::Cut;
    Bytes ram = TestRam(3);
    ram[0x1FFFF] = 0xA5;
    Bytes zsnesShortest = Samples::ZsnesState(ram);
    zsnesShortest.resize(11241);  // to the exits' progress image copy
    zsnesShortest[11240] = 0xA5;
    const Bytes snes9x = Appended(Snes9xHeader(12), Snes9xBlock("RAM", ram));
    const Bytes faust = MednafenState({{"SNES", {{"WRAM", ram}}}}, 0, 0);
    struct Case {
        const char* name;
        std::function<Bytes(std::size_t cut)> file;  // cut: bytes taken off the state's end
        std::uint32_t last;  // the address of the file's last byte
    };
    const Case cases[] = {
        {"ZSNES, the shortest", [&](std::size_t cut) { return Cut(zsnesShortest, 11241 - cut); }, 0x1FD5},
        {"Snes9x plain, the RAM block last", [&](std::size_t cut) { return Cut(snes9x, snes9x.size() - cut); },
         0x1FFFF},
        {"Snes9x gzip, the RAM block last", [&](std::size_t cut) { return Gzip(Cut(snes9x, snes9x.size() - cut)); },
         0x1FFFF},
        {"Mednafen plain, WRAM last", [&](std::size_t cut) { return Cut(faust, faust.size() - cut); }, 0x1FFFF},
        {"Mednafen gzip, WRAM last", [&](std::size_t cut) { return Gzip(Cut(faust, faust.size() - cut)); }, 0x1FFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path path = folder.path() / "state";
        WriteBytes(path, c.file(0));
        {
            CommandFile state(path, CommandFile::Access::Read);
            EXPECT_EQ(state.ReadRam(c.last), 0xA5);
        }
        WriteBytes(path, c.file(1));
        EXPECT_THROW(CommandFile(path, CommandFile::Access::Read), SaveState::ENotAState);
    }
}

// The limits: a file of up to 16 MiB is read (a .bsz whose other entry
// makes it that large) and one byte more is refused; a state of up to
// 8 MiB is taken, plain or decoded from gzip, and one byte more is refused.
TEST(CommandFileLimits, TheLargestFileAndStateAreTakenAndOneByteMoreIsRefused)
{
    using namespace FormatBuilders;
    const Bytes ram = TestRam(3);
    const Bytes bst = Bst(BsnesState(ram), Bytes(64, 0x42));
    const auto bsz = [&](std::size_t size) {
        const std::size_t overhead = ZipArchive({{"notes.bin", {}}, {"Quick/Slot 1.bst", bst}}).size();
        return ZipArchive({{"notes.bin", Filler(size - overhead, 7)}, {"Quick/Slot 1.bst", bst}});
    };
    // A Snes9x stream may end in zeros (a core's spare buffer).
    const Bytes stream = Snes9xStream(ram, 12);
    const auto snes9x = [&](std::size_t size) { return Samples::Appended(stream, Bytes(size - stream.size(), 0)); };
    struct Case {
        const char* name;
        std::function<Bytes(std::size_t size)> file;
        std::size_t limit;
    };
    const Case cases[] = {
        {".bsz, by the file's size", bsz, 16u * 1024 * 1024},
        {"plain Snes9x", snes9x, 8u * 1024 * 1024},
        {"gzip Snes9x, by the decoded size", [&](std::size_t size) { return Gzip(snes9x(size)); }, 8u * 1024 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path path = folder.path() / "state";
        WriteBytes(path, c.file(c.limit));
        {
            CommandFile state(path, CommandFile::Access::Read);
            EXPECT_EQ(state.ReadRam(0x0DBE), ram[0x0DBE]);
        }
        WriteBytes(path, c.file(c.limit + 1));
        EXPECT_THROW(CommandFile(path, CommandFile::Access::Read), SaveState::ENotAState);
    }
}

#ifndef _WIN32

// The kinds the tests of the write paths need: in place (ZSNES, a plain
// container of another emulator) and replaced (compressed).
const Kind& KindNamed(const char* name)
{
    return Samples::Named(name);
}

const char* const WritePaths[] = {"ZSNES", "Mednafen snes plain", "Snes9x v12 gzip", "RetroArch Snes9x core RZIP"};

// The test's own action at one named step of a command.
std::function<void(SaveState::CommandStep, int)> stepAction;

void RunStepAction(SaveState::CommandStep step, int index)
{
    if (stepAction)
        stepAction(step, index);
}

class CommandSteps : public ::testing::Test {
protected:
    void SetUp() override { SaveState::SetCommandStepHook(RunStepAction); }
    void TearDown() override
    {
        SaveState::SetCommandStepHook(nullptr);
        stepAction = nullptr;
    }
};

// Every step a save of every field passes, as (step, index) pairs.
std::vector<std::pair<SaveState::CommandStep, int>> StepsOfASave(const fs::path& path)
{
    std::vector<std::pair<SaveState::CommandStep, int>> steps;
    stepAction = [&](SaveState::CommandStep step, int index) { steps.emplace_back(step, index); };
    {
        CommandFile state(path, CommandFile::Access::ReadWrite);
        state.WriteRam(EveryField());
    }
    stepAction = nullptr;
    return steps;
}

enum class Swap { RenameOver, RetargetLink };

// Another program swaps the name at each step of a save: the file swapped
// in gets nothing, whatever the step; the command either finishes on the
// file it checked or stops; nothing is left beside them.
TEST_F(CommandSteps, AFileSwappedInAtAnyStepReceivesNothing)
{
    for (const char* kindName : WritePaths) {
        const Kind& kind = KindNamed(kindName);
        std::vector<std::pair<SaveState::CommandStep, int>> steps;
        {
            KindFile probe(kind);
            steps = StepsOfASave(probe.path());
        }
        ASSERT_GE(steps.size(), 2u) << kindName;
        for (const Swap swap : {Swap::RenameOver, Swap::RetargetLink}) {
            for (const auto& [step, index] : steps) {
                SCOPED_TRACE(std::string(kindName) + (swap == Swap::RenameOver ? " rename " : " link ") +
                             StepName(step) + " " + std::to_string(index));
                KindFile file(kind);
                const fs::path notes = file.folder() / "notes.txt";
                const std::string text = "shopping list\n";
                StateFile::Write(notes, text);
                fs::path name = file.path();
                if (swap == Swap::RetargetLink) {
                    name = file.folder() / "current";
                    fs::create_symlink(file.path(), name);
                }
                stepAction = [&, step = step, index = index](SaveState::CommandStep now, int at) {
                    if (now != step || at != index)
                        return;
                    if (swap == Swap::RenameOver) {
                        fs::copy_file(notes, file.folder() / "swap.tmp");
                        fs::rename(file.folder() / "swap.tmp", name);
                    } else {
                        fs::create_symlink(notes, file.folder() / "link.tmp");
                        fs::rename(file.folder() / "link.tmp", name);
                    }
                };
                try {
                    CommandFile state(name, CommandFile::Access::ReadWrite);
                    state.WriteRam(EveryField());
                } catch (const std::exception&) {
                    // Stopping is allowed; writing into the other file is not.
                }
                stepAction = nullptr;
                EXPECT_EQ(StateFile::Read(notes), text) << "the text file";
                if (swap == Swap::RenameOver) {
                    EXPECT_EQ(StateFile::Read(name), text) << "what the name leads to now";
                }
                for (const std::string& entry : file.entries())
                    EXPECT_EQ(entry.find("kestrove"), std::string::npos) << entry;
            }
        }
    }
}

// The file cannot take a byte part-way through a save (a file-size limit:
// the write past it fails as on a full disk): the bytes already written
// are put back, the error is the write error, and the file is as it was.
// Where the bytes cannot be put back either, the error says so.
TEST_F(CommandSteps, AWriteThatFailsPartWayLeavesTheFileAllOldOrSaysItMayBeIncomplete)
{
    const Kind& kind = KindNamed("ZSNES");
    const std::vector<RamWrite> writes = EveryField();
    FileSizeLimit limit;
    for (const bool restorable : {true, false}) {
        for (std::size_t failing = 0; failing < writes.size(); ++failing) {
            SCOPED_TRACE((restorable ? "restorable, write " : "not restorable, write ") + std::to_string(failing));
            KindFile file(kind);
            const rlim_t below = 0xC13 + writes[failing].address;
            stepAction = [&](SaveState::CommandStep step, int index) {
                if (step == SaveState::CommandStep::Write && index == static_cast<int>(failing))
                    limit.Set(below);
                if (step == SaveState::CommandStep::Restore && restorable)
                    limit.Lift();
                // Not restorable: nothing at or past the failing byte may be
                // written back, and nothing before it either.
                if (step == SaveState::CommandStep::Restore && !restorable)
                    limit.Set(0);
            };
            std::string message;
            try {
                CommandFile state(file.path(), CommandFile::Access::ReadWrite);
                state.WriteRam(writes);
            } catch (const std::exception& error) {
                message = error.what();
            }
            stepAction = nullptr;
            limit.Lift();
            if (restorable || failing == 0) {
                EXPECT_EQ(message, "Stream write error");
                EXPECT_EQ(ReadBytes(file.path()), file.original()) << "all old";
            } else {
                EXPECT_EQ(message, "Stream write error: the file " + file.path().string() + " may be incomplete");
            }
        }
    }
}

// Putting the old bytes back after a failed write goes on past a byte that
// cannot be put back: every other byte is restored, in every container
// written in place. The save writes the levels byte (0x1F2E) and its
// progress image copy (0x1FD5) early and the red-block flag (0x1F2A) last;
// writes from the flag's offset on fail, so the flag fails and, of the
// bytes written, only the levels byte and its copy cannot be put back.
TEST_F(CommandSteps, ARollbackRestoresEveryByteItCan)
{
    const std::vector<RamWrite> writes = EveryField();
    ASSERT_EQ(writes.back().address, 0x1F2Au);
    FileSizeLimit limit;
    for (const Kind& kind : Samples::InPlace()) {
        SCOPED_TRACE(kind.name);
        KindFile file(kind);
        stepAction = [&](SaveState::CommandStep step, int index) {
            if (step == SaveState::CommandStep::Write && index == static_cast<int>(writes.size() - 1))
                limit.Set(kind.ramOffset + 0x1F2A);
        };
        std::string message;
        try {
            CommandFile state(file.path(), CommandFile::Access::ReadWrite);
            state.WriteRam(writes);
        } catch (const std::exception& error) {
            message = error.what();
        }
        stepAction = nullptr;
        limit.Lift();
        EXPECT_EQ(message, "Stream write error: the file " + file.path().string() + " may be incomplete");
        Bytes expected = file.original();
        expected[kind.ramOffset + 0x1F2E] = 0x72;
        expected[kind.ramOffset + 0x1FD5] = 0x72;
        EXPECT_EQ(ReadBytes(file.path()), expected);
    }
}

// A compressed state whose replacement cannot be written in full (a
// file-size limit of 1 KiB, below the size of each, as a full disk): the
// original stays as it was and nothing is left beside it.
TEST_F(CommandSteps, AReplacementThatCannotBeWrittenLeavesTheOriginal)
{
    FileSizeLimit limit;
    for (const char* kindName : {"Snes9x v12 gzip", "RetroArch Snes9x core RZIP", "Mednafen snes_faust gzip"}) {
        SCOPED_TRACE(kindName);
        KindFile file(KindNamed(kindName));
        std::string message;
        {
            CommandFile state(file.path(), CommandFile::Access::ReadWrite);
            limit.Set(1024);
            try {
                state.WriteRam(EveryField());
            } catch (const std::exception& error) {
                message = error.what();
            }
            limit.Lift();
            // The command goes on knowing the old values: what the file holds.
            const Bytes ram = FormatBuilders::TestRam(3);
            for (const RamWrite& write : EveryField())
                EXPECT_EQ(state.ReadRam(write.address), ram[write.address]) << write.address;
        }
        EXPECT_EQ(message, "Stream write error");
        EXPECT_EQ(ReadBytes(file.path()), file.original());
        EXPECT_EQ(file.entries(), (std::vector<std::string>{KindNamed(kindName).fileName}));
    }
}

// Write permission taken away at any step: the open file keeps its
// access, so the save completes, whole.
TEST_F(CommandSteps, PermissionTakenAwayPartWayStillGivesAWholeSave)
{
    for (const char* kindName : {"ZSNES", "Snes9x v12 gzip"}) {
        const Kind& kind = KindNamed(kindName);
        std::vector<std::pair<SaveState::CommandStep, int>> steps;
        {
            KindFile probe(kind);
            steps = StepsOfASave(probe.path());
        }
        for (const auto& [step, index] : steps) {
            SCOPED_TRACE(std::string(kindName) + " " + StepName(step) + " " + std::to_string(index));
            KindFile file(kind);
            stepAction = [&, step = step, index = index](SaveState::CommandStep now, int at) {
                if (now == step && at == index)
                    fs::permissions(file.path(), fs::perms::owner_read | fs::perms::group_read);
            };
            {
                CommandFile state(file.path(), CommandFile::Access::ReadWrite);
                state.WriteRam(EveryField());
            }
            stepAction = nullptr;
            EXPECT_EQ(file.decoded(), Expected(file, kind, EveryField()));
        }
    }
}

// From the open to the last write no other opener gets the file: another
// process that tries at any step is refused, so that a second editor's
// comparison can never fall between this one's comparison and its writes.
TEST_F(CommandSteps, NoOtherOpenerGetsTheFileAtAnyStep)
{
    for (const char* kindName : WritePaths) {
        const Kind& kind = KindNamed(kindName);
        KindFile file(kind);
        int checked = 0;
        stepAction = [&](SaveState::CommandStep step, int index) {
            // Between the open and the lock the file is not held yet.
            if (step == SaveState::CommandStep::Locking)
                return;
            SCOPED_TRACE(std::string(kindName) + " " + StepName(step) + " " + std::to_string(index));
            const pid_t other = ::fork();
            if (other == 0) {
                const int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
                ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(other, &status, 0), other);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another opener got the file";
            ++checked;
        };
        {
            CommandFile state(file.path(), CommandFile::Access::ReadWrite);
            for (const SaveState::Field& field : SaveState::Fields)
                state.ReadRam(field.address);
            state.WriteRam(EveryField());
        }
        stepAction = nullptr;
        EXPECT_GE(checked, 2) << kindName;
    }
}

// The file is let go for a question and held again: a name that now leads
// to another file is refused as replaced, one that leads nowhere or
// to no regular file cannot be opened; the same file goes on.
TEST_F(CommandSteps, HeldAgainAfterAQuestionOnlyWhileTheNameLeadsToTheSameFile)
{
    struct Case {
        const char* what;
        std::function<void(KindFile&)> meanwhile;
        const char* expected;  // the start of what(); empty: holds again
    };
    const Case cases[] = {
        {"nothing", [](KindFile&) {}, ""},
        {"another program changed bytes", [](KindFile& f) { WriteBytes(f.path(), ReadBytes(f.path())); }, ""},
        {"renamed over",
         [](KindFile& f) {
             StateFile::Write(f.folder() / "notes.txt", "text");
             fs::rename(f.folder() / "notes.txt", f.path());
         },
         "was replaced by another file"},
        {"a state renamed over",
         [](KindFile& f) {
             WriteBytes(f.folder() / "other.zst", f.original());
             fs::rename(f.folder() / "other.zst", f.path());
         },
         "was replaced by another file"},
        {"removed", [](KindFile& f) { fs::remove(f.path()); }, "Cannot open file"},
        {"a FIFO in its place",
         [](KindFile& f) {
             fs::remove(f.path());
             ASSERT_EQ(::mkfifo(f.path().c_str(), 0666), 0);
         },
         "Cannot open file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindFile file(KindNamed("ZSNES"));
        CommandFile state(file.path(), CommandFile::Access::ReadWrite);
        state.Release();
        c.meanwhile(file);
        std::string message;
        try {
            state.Reacquire();
        } catch (const std::exception& error) {
            message = error.what();
        }
        if (*c.expected == '\0')
            EXPECT_EQ(message, "");
        else
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

// Checking a name never opens a FIFO: a writer waiting on it is not
// released (no open of it is seen at all), and its data reaches the reader
// that opens it later.
// Another editor's process holds the state and, between this command's
// open and its lock, puts a new file under the name and goes: the lock
// taken then is on the old, nameless file, and the command must follow the
// name to the new one.
TEST_F(CommandSteps, AFileReplacedByItsHolderBeforeTheLockIsFollowed)
{
    const Kind& kind = KindNamed("Snes9x v12 gzip");
    KindFile file(kind);
    const Bytes newRam = FormatBuilders::TestRam(9);
    const Bytes newer = KindFile(kind, newRam).original();
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(file.path().c_str(), O_RDWR | O_CLOEXEC);
        char byte = 'r';
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1)
            ::_exit(1);
        // As a compressed save does it: a complete file renamed over the name.
        const fs::path beside = file.folder() / ".new";
        const int out = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0 || ::write(out, newer.data(), newer.size()) != static_cast<ssize_t>(newer.size()) ||
            ::rename(beside.c_str(), file.path().c_str()) != 0)
            ::_exit(1);
        ::_exit(0);
    }
    ASSERT_GT(holder, 0);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    int status = -1;
    bool replaced = false;
    stepAction = [&](SaveState::CommandStep step, int) {
        if (step != SaveState::CommandStep::Locking || replaced)
            return;
        replaced = true;
        ASSERT_EQ(::write(go[1], "g", 1), 1);
        ::waitpid(holder, &status, 0);
    };
    {
        const CommandFile state(file.path(), CommandFile::Access::Read);
        stepAction = nullptr;
        for (const SaveState::Field& field : SaveState::Fields)
            EXPECT_EQ(state.ReadRam(field.address), newRam[field.address]) << field.name;
    }
    for (const int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(CommandFileFifo, AWaitingWriterIsNotReleased)
{
    StateFile state;
    const fs::path fifo = state.folder() / "pipe.zst";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);

    const pid_t writer = ::fork();
    if (writer == 0) {
        const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for a reader
        ::_exit(fd >= 0 && ::write(fd, "data", 4) == 4 ? 0 : 1);
    }
    ASSERT_GT(writer, 0);
    for (const auto access : {CommandFile::Access::Read, CommandFile::Access::ReadWrite}) {
        std::string message;
        try {
            CommandFile file(fifo, access);
        } catch (const std::exception& error) {
            message = error.what();
        }
        EXPECT_EQ(message, "Cannot open file " + fifo.string());
    }
    inotify_event event;
    EXPECT_LT(::read(watch, &event, sizeof event), 0) << "the FIFO was opened";
    ::close(watch);

    // The writer was still waiting: the reader that comes now gets its data.
    const int reader = ::open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    char data[4] = {};
    EXPECT_EQ(::read(reader, data, sizeof data), 4);
    EXPECT_EQ(std::string(data, 4), "data");
    ::close(reader);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer was killed: " << status;
}

// Run as root in a folder another user owns: that user swaps the link the
// state is opened through, at each step of a save, for a link to a file
// only root may touch. That file never changes.
TEST_F(CommandSteps, AnotherUsersLinkSwapNeverReachesARootOnlyFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to be the victim and to make the other user";
    const uid_t other = 64999;  // a throwaway uid, no account needed
    StateFile victim;
    const fs::path secretFolder = victim.folder() / "private";
    fs::create_directory(secretFolder);
    fs::permissions(secretFolder, fs::perms::owner_all);
    const fs::path secret = secretFolder / "secret.txt";
    StateFile::Write(secret, "root only\n");
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);

    const Kind& kind = KindNamed("ZSNES");
    std::vector<std::pair<SaveState::CommandStep, int>> steps;
    {
        KindFile probe(kind);
        steps = StepsOfASave(probe.path());
    }
    for (const auto& [step, index] : steps) {
        SCOPED_TRACE(std::string(StepName(step)) + " " + std::to_string(index));
        TemporaryFolder folderHolder;
        const fs::path theirs = folderHolder.path() / "theirs";
        fs::create_directory(theirs);
        WriteBytes(theirs / "mario.zst", kind.build(FormatBuilders::TestRam(3)));
        fs::create_symlink(theirs / "mario.zst", theirs / "current.zst");
        ASSERT_EQ(::chown(theirs.c_str(), other, other), 0);
        ASSERT_EQ(::lchown((theirs / "current.zst").c_str(), other, other), 0);
        ASSERT_EQ(::chown((theirs / "mario.zst").c_str(), other, other), 0);

        int go[2], done[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(done), 0);
        const pid_t swapper = ::fork();
        if (swapper == 0) {
            // The other user: told when, swaps its own link.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(other, other, other) != 0 ||
                ::setresuid(other, other, other) != 0)
                ::_exit(2);
            char byte;
            if (::read(go[0], &byte, 1) != 1)
                ::_exit(3);
            const fs::path temporary = theirs / "swap.tmp";
            const int linked = ::symlink(secret.c_str(), temporary.c_str());
            const int renamed = ::rename(temporary.c_str(), (theirs / "current.zst").c_str());
            byte = linked == 0 && renamed == 0 ? 'y' : 'n';
            ::_exit(::write(done[1], &byte, 1) == 1 ? 0 : 4);
        }
        ASSERT_GT(swapper, 0);
        bool swapped = false, asked = false;
        stepAction = [&, step = step, index = index](SaveState::CommandStep now, int at) {
            // Once: an open that finds the name changed passes its steps again.
            if (now != step || at != index || asked)
                return;
            asked = true;
            char byte = 'g';
            ASSERT_EQ(::write(go[1], &byte, 1), 1);
            ASSERT_EQ(::read(done[0], &byte, 1), 1);
            swapped = byte == 'y';
        };
        try {
            CommandFile state(theirs / "current.zst", CommandFile::Access::ReadWrite);
            state.WriteRam(EveryField());
        } catch (const std::exception&) {
        }
        stepAction = nullptr;
        int status = 0;
        ::waitpid(swapper, &status, 0);
        for (const int fd : {go[0], go[1], done[0], done[1]})
            ::close(fd);
        EXPECT_TRUE(swapped) << "the other user could not swap its link";
        EXPECT_EQ(StateFile::Read(secret), "root only\n");
    }
}

#endif

#ifdef _WIN32

// Windows: a compressed state's save swaps in a new file with ReplaceFileW
// after the same last look as on POSIX; the hold is let go for the swap,
// and what the swap moved out must be the file read, unchanged.
const char* const ReplacedKinds[] = {"Snes9x v12 gzip", "RetroArch Snes9x core RZIP"};

std::function<void(SaveState::CommandStep, int)> windowsStep;

void RunWindowsStep(SaveState::CommandStep step, int index)
{
    if (windowsStep)
        windowsStep(step, index);
}

class WindowsSteps : public ::testing::Test {
protected:
    void SetUp() override { SaveState::SetCommandStepHook(RunWindowsStep); }
    void TearDown() override
    {
        SaveState::SetCommandStepHook(nullptr);
        windowsStep = nullptr;
    }
};

TEST_F(WindowsSteps, ASaveKeepsTheFilesAttributesAndLeavesNothingBeside)
{
    for (const char* kindName : ReplacedKinds) {
        const Kind& kind = Samples::Named(kindName);
        KindFile file(kind);
        ASSERT_TRUE(SetFileAttributesW(file.path().c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
        const std::vector<RamWrite> writes = EveryField();
        {
            CommandFile state(file.path(), CommandFile::Access::ReadWrite);
            state.WriteRam(writes);
        }
        EXPECT_EQ(file.decoded(), Expected(file, kind, writes)) << kindName;
        EXPECT_NE(GetFileAttributesW(file.path().c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u) << kindName;
        EXPECT_EQ(file.entries(), (std::vector<std::string>{kind.fileName})) << kindName;
    }
}

// Another program at the file while the hold is let go for the swap: its
// write, or the file it renamed over the name, is what the name holds
// afterwards; the save says so and leaves nothing beside.
TEST_F(WindowsSteps, AnotherProgramAtTheFileDuringTheSwapKeepsWhatItDid)
{
    enum class Act { Write, RenameOver };
    for (const char* kindName : ReplacedKinds)
        for (const Act act : {Act::Write, Act::RenameOver}) {
            const Kind& kind = Samples::Named(kindName);
            KindFile file(kind);
            const Bytes theirs = Samples::Appended(file.original(), {0x5A});
            const fs::path other = file.folder() / "other.tmp";
            windowsStep = [&](SaveState::CommandStep step, int) {
                if (step != SaveState::CommandStep::Exchange)
                    return;
                if (act == Act::Write) {
                    WriteBytes(file.path(), theirs);
                } else {
                    WriteBytes(other, theirs);
                    ASSERT_TRUE(MoveFileExW(other.c_str(), file.path().c_str(), MOVEFILE_REPLACE_EXISTING));
                }
            };
            bool changed = false, replaced = false;
            try {
                CommandFile state(file.path(), CommandFile::Access::ReadWrite);
                state.WriteRam(EveryField());
            } catch (const SaveState::EChangedMeanwhile&) {
                changed = true;
            } catch (const SaveState::EReplaced&) {
                replaced = true;
            }
            windowsStep = nullptr;
            EXPECT_EQ(changed, act == Act::Write) << kindName;
            EXPECT_EQ(replaced, act == Act::RenameOver) << kindName;
            EXPECT_EQ(ReadBytes(file.path()), theirs) << kindName;
            EXPECT_EQ(file.entries(), (std::vector<std::string>{kind.fileName})) << kindName;
        }
}

#endif

}  // namespace
