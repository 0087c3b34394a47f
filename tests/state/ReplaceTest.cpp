// A compressed state saved beside other programs, on real files: another
// file renamed onto the name at the moment of the replacement, files renamed
// onto it around the exchange (one at a time and by a process in a loop),
// another program's write just before and just after it, an emulator
// process rewriting the file in a loop, two saving processes taking turns,
// and everything the file had (owner, group, mode, ACL, extended
// attributes, file flags, hard links) kept, as root and as another user.
// POSIX only.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "state/CommandFile.h"
#include "state/CommandStep.h"
#include "tests/support/FormatBuilders.h"
#include "tests/support/StateFile.h"

namespace {

namespace fs = std::filesystem;
using FormatBuilders::Bytes;
using SaveState::CommandFile;
using Step = SaveState::CommandStep;

constexpr std::uint32_t LivesAddress = 0x0DBE;
// A byte of the work RAM no field uses: the emulator's own writes mark it.
constexpr std::uint32_t MarkAddress = 0x0100;

struct Kind {
    const char* name;
    std::function<Bytes(const Bytes& ram)> build;
    std::function<Bytes(const Bytes& file)> decode;
    std::size_t ramOffset;  // in the decoded content
};

const Kind Compressed[] = {
    {"Snes9x gzip", [](const Bytes& r) { return FormatBuilders::Snes9xFile(r, 12, true); }, FormatBuilders::Gunzip,
     68136},
    {"RetroArch RZIP",
     [](const Bytes& r) { return FormatBuilders::RetroArchFile(FormatBuilders::Snes9xStream(r, 12), true); },
     FormatBuilders::Unrzip, 16 + 68136},
};

Bytes ReadBytes(const fs::path& path)
{
    const std::string content = StateFile::Read(path);
    return Bytes(content.begin(), content.end());
}

void WriteBytes(const fs::path& path, const Bytes& bytes)
{
    StateFile::Write(path, std::string(bytes.begin(), bytes.end()));
}

// The state's RAM with the mark set.
Bytes Marked(std::uint8_t mark)
{
    Bytes ram = FormatBuilders::TestRam(3);
    ram[MarkAddress] = mark;
    return ram;
}

// A state of the kind alone in a fresh folder.
class KindFile {
public:
    explicit KindFile(const Kind& kind, const char* name = "mario.000") : holder_({}, "placeholder"), kind_(kind)
    {
        fs::remove(holder_.path());
        path_ = holder_.folder() / name;
        WriteBytes(path_, kind.build(Marked(0)));
    }
    const fs::path& path() const { return path_; }
    const fs::path& folder() const { return holder_.folder(); }
    std::uint8_t ram(const fs::path& file, std::uint32_t address) const
    {
        return kind_.decode(ReadBytes(file)).at(kind_.ramOffset + address);
    }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(holder_.folder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    StateFile holder_;
    const Kind& kind_;
    fs::path path_;
};

// Saves lives into the file; what() of the failure, or "".
std::string SaveLives(const fs::path& path, std::uint8_t lives)
{
    try {
        CommandFile file(path, CommandFile::Access::ReadWrite);
        file.WriteRam({{LivesAddress, lives}});
        return {};
    } catch (const std::exception& error) {
        return error.what();
    }
}

std::function<void(SaveState::CommandStep)> stepAction;

void RunStepAction(SaveState::CommandStep step, int)
{
    if (stepAction)
        stepAction(step);
}

class ReplaceTest : public ::testing::Test {
protected:
    void SetUp() override { SaveState::SetCommandStepHook(RunStepAction); }
    void TearDown() override
    {
        SaveState::SetCommandStepHook(nullptr);
        stepAction = nullptr;
    }
};

std::string Replaced(const fs::path& path)
{
    return "The file " + path.string() +
           " was replaced by another file during the save; nothing was written into either";
}

std::string Changed(const fs::path& path)
{
    return "The file " + path.string() + " was changed by another program during the save; nothing was written";
}

// Another program renames a file onto the state's name after Kestrove's
// last look and before its replacement: the file renamed there keeps the
// name and its content, the save says what happened, nothing is left
// beside them.
TEST_F(ReplaceTest, AFileRenamedOntoTheNameAtTheReplacementKeepsIt)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder, const fs::path& name)> renameOnto;
        std::function<void(const fs::path& name)> check;
    };
    const Bytes other = Compressed[0].build(Marked(77));
    const Case cases[] = {
        {"a text file",
         [](const fs::path& folder, const fs::path& name) {
             StateFile::Write(folder / "notes.txt", "shopping list\n");
             fs::rename(folder / "notes.txt", name);
         },
         [](const fs::path& name) { EXPECT_EQ(StateFile::Read(name), "shopping list\n"); }},
        {"a FIFO",
         [](const fs::path& folder, const fs::path& name) {
             ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
             fs::rename(folder / "fifo", name);
         },
         [](const fs::path& name) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(name))); }},
        {"another state",
         [&other](const fs::path& folder, const fs::path& name) {
             WriteBytes(folder / "other", other);
             fs::rename(folder / "other", name);
         },
         [&other](const fs::path& name) { EXPECT_EQ(ReadBytes(name), other); }},
    };
    for (const Kind& kind : Compressed) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.what);
            KindFile file(kind);
            stepAction = [&](SaveState::CommandStep step) {
                if (step == SaveState::CommandStep::Exchange)
                    c.renameOnto(file.folder(), file.path());
            };
            EXPECT_EQ(SaveLives(file.path(), 42), Replaced(file.path()));
            stepAction = nullptr;
            c.check(file.path());
            EXPECT_EQ(file.entries(), std::vector<std::string>{"mario.000"});
        }
    }
}

// Other programs rename files onto the name around the exchange: one just
// before it, and one just after it (before the exchange is checked and
// taken back), or only after it; or an emulator writes the state in place
// before the exchange and again, through the name, after it. The name then
// leads to the newest file, whatever the save did, and nothing is left
// beside it.
TEST_F(ReplaceTest, OtherProgramsAroundTheExchangeLeaveTheNewestThere)
{
    struct Case {
        const char* what;
        std::vector<SaveState::CommandStep> renamesAt;  // a step per file renamed onto the name, in order
        bool writeInPlace;  // the held file rewritten in place at "exchange"
        bool rewriteByName;  // the name opened and written at "exchanged"
        bool saved;
    };
    const Case cases[] = {
        {"one before, one after", {Step::Exchange, Step::Exchanged}, false, false, false},
        {"one before, two after", {Step::Exchange, Step::Exchanged, Step::Exchanged}, false, false, false},
        {"the held file written, one after", {Step::Exchanged}, true, false, false},
        {"one after only", {Step::Exchanged}, false, false, true},
        // An emulator writing in place: into the held file before the
        // exchange, then, opening the name again, into the new file.
        {"the held file written, then the new one", {}, true, true, false},
    };
    for (const Kind& kind : Compressed) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.what);
            KindFile file(kind);
            const int emulator = ::open(file.path().c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(emulator, 0);
            const Bytes inPlace = kind.build(Marked(200));
            const Bytes byName = kind.build(Marked(201));
            std::vector<Bytes> others;
            for (std::size_t i = 0; i < c.renamesAt.size(); ++i)
                others.push_back(kind.build(Marked(static_cast<std::uint8_t>(101 + i))));
            std::size_t next = 0;
            stepAction = [&](SaveState::CommandStep step) {
                if (c.writeInPlace && step == Step::Exchange) {
                    ASSERT_EQ(::ftruncate(emulator, 0), 0);
                    ASSERT_EQ(::pwrite(emulator, inPlace.data(), inPlace.size(), 0),
                              static_cast<ssize_t>(inPlace.size()));
                }
                if (c.rewriteByName && step == Step::Exchanged) {
                    const int fd = ::open(file.path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                    ASSERT_GE(fd, 0);
                    ASSERT_EQ(::write(fd, byName.data(), byName.size()), static_cast<ssize_t>(byName.size()));
                    ::close(fd);
                }
                while (next < c.renamesAt.size() && step == c.renamesAt[next]) {
                    WriteBytes(file.folder() / "other", others[next]);
                    fs::rename(file.folder() / "other", file.path());
                    ++next;
                }
            };
            const std::string outcome = SaveLives(file.path(), 42);
            stepAction = nullptr;
            ::close(emulator);
            EXPECT_EQ(next, c.renamesAt.size());
            if (c.saved)
                EXPECT_EQ(outcome, "");
            else
                EXPECT_EQ(outcome, c.writeInPlace ? Changed(file.path()) : Replaced(file.path()));
            // The newest file's mark, and its content whole.
            const Bytes& newest = c.rewriteByName ? byName : others.back();
            EXPECT_EQ(file.ram(file.path(), MarkAddress), c.rewriteByName ? 201 : 100 + c.renamesAt.size());
            EXPECT_TRUE(ReadBytes(file.path()) == newest);
            EXPECT_EQ(file.entries(), std::vector<std::string>{"mario.000"});
        }
    }
}

// Another process renames states onto the name in a tight loop while saves
// run; in some rounds the save waits at the exchange, after it, or at both,
// until the process has renamed one more file there. After every round the
// name leads to the newest file, or to the save's own when it succeeded,
// and no hidden file is left.
TEST_F(ReplaceTest, ARenamingProcessAroundTheExchangeLeavesTheNewestThere)
{
    for (const Kind& kind : Compressed) {
        SCOPED_TRACE(kind.name);
        KindFile file(kind);
        std::vector<Bytes> versions;
        for (int mark = 1; mark <= 50; ++mark)
            versions.push_back(kind.build(Marked(static_cast<std::uint8_t>(mark))));
        const fs::path staging = file.folder() / "racer";

        // Shared with the renaming process: whether to rename, which round
        // it was last told to stop, the last round it stopped for, how many
        // files it renamed, and the mark of the last one.
        struct Shared {
            std::atomic<int> renaming, stopFor, stoppedFor, renamed, last, quit;
        };
        auto* shared = static_cast<Shared*>(
            ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(shared, MAP_FAILED);
        new (shared) Shared{{0}, {-1}, {-1}, {0}, {0}, {0}};
        const pid_t racer = ::fork();
        if (racer == 0) {
            unsigned next = 0;
            while (!shared->quit.load()) {
                if (!shared->renaming.load()) {
                    shared->stoppedFor.store(shared->stopFor.load());
                    ::sched_yield();
                    continue;
                }
                // A pause of a varying length before each rename.
                ::usleep((next * 7919u) % 3000u);
                if (!shared->renaming.load())
                    continue;
                const Bytes& version = versions[next % versions.size()];
                const int fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd < 0 || ::write(fd, version.data(), version.size()) != static_cast<ssize_t>(version.size()))
                    ::_exit(1);
                ::close(fd);
                if (::rename(staging.c_str(), file.path().c_str()) != 0)
                    ::_exit(2);
                shared->last.store(static_cast<int>(next % versions.size()) + 1);
                shared->renamed.fetch_add(1);
                ++next;
            }
            ::_exit(0);
        }
        ASSERT_GT(racer, 0);

        // Waits until the process has renamed one more file onto the name.
        const auto oneMore = [shared] {
            const int before = shared->renamed.load();
            while (shared->renamed.load() == before)
                ::sched_yield();
        };
        int round = 0;
        stepAction = [&](SaveState::CommandStep step) {
            // Rounds 0, 1, 2, 3 (mod 4): before, after, both, neither. After
            // the last wait of a round the process stops, so that no later
            // rename hides what the save left.
            const bool before = round % 2 == 0, after = round % 4 == 1 || round % 4 == 2;
            if ((step == Step::Exchange && before) || (step == Step::Exchanged && after)) {
                oneMore();
                if (step == Step::Exchanged || !after)
                    shared->renaming.store(0);
            }
        };
        const int rounds = 250;
        int saved = 0, replaced = 0, changed = 0, other = 0, hidden = 0, notNewest = 0;
        for (; round < rounds; ++round) {
            shared->renaming.store(1);
            const std::string outcome = SaveLives(file.path(), 42);
            shared->renaming.store(0);
            shared->stopFor.store(round);
            while (shared->stoppedFor.load() != round)
                ::sched_yield();
            if (outcome.empty())
                ++saved;
            else if (outcome == Replaced(file.path()))
                ++replaced;
            else if (outcome == Changed(file.path()))
                ++changed;
            else
                ++other;  // read while the process was renaming
            if (file.entries() != std::vector<std::string>{"mario.000"})
                ++hidden;
            // The save's own file only after a save that succeeded; any
            // other the process's newest.
            const bool ours = file.ram(file.path(), LivesAddress) == 42;
            if ((ours && !outcome.empty()) || (!ours && file.ram(file.path(), MarkAddress) != shared->last.load()))
                ++notNewest;
            for (const auto& entry : fs::directory_iterator(file.folder()))
                if (entry.path().filename() != "mario.000")
                    fs::remove(entry.path());
        }
        stepAction = nullptr;
        shared->quit.store(1);
        int status = 0;
        ::waitpid(racer, &status, 0);
        ::munmap(shared, sizeof(Shared));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(hidden, 0);
        EXPECT_EQ(notNewest, 0);
        std::printf("%s, rounds %d: saved %d, replaced %d, changed %d, refused %d; hidden %d, not the newest %d\n",
                    kind.name, rounds, saved, replaced, changed, other, hidden, notNewest);
    }
}

// The emulator writes the state in place (truncate, write) right before
// the replacement, or, through a descriptor it opened earlier, right after
// it: its write stays, the save says it changed, nothing is left beside.
TEST_F(ReplaceTest, AnotherProgramsWriteAroundTheReplacementIsKept)
{
    for (const Kind& kind : Compressed) {
        for (const SaveState::CommandStep when :
             {SaveState::CommandStep::Exchange, SaveState::CommandStep::Exchanged}) {
            SCOPED_TRACE(std::string(kind.name) + ", at " + SaveState::StepName(when));
            KindFile file(kind);
            const Bytes newer = kind.build(Marked(5));
            const int emulator = ::open(file.path().c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(emulator, 0);
            stepAction = [&](SaveState::CommandStep step) {
                if (step != when)
                    return;
                ASSERT_EQ(::ftruncate(emulator, 0), 0);
                ASSERT_EQ(::pwrite(emulator, newer.data(), newer.size(), 0), static_cast<ssize_t>(newer.size()));
            };
            EXPECT_EQ(SaveLives(file.path(), 42), Changed(file.path()));
            stepAction = nullptr;
            ::close(emulator);
            EXPECT_EQ(ReadBytes(file.path()), newer);
            EXPECT_EQ(file.entries(), std::vector<std::string>{"mario.000"});
        }
    }
}

// An emulator process rewrites the state in place in a loop (as RetroArch
// and Mednafen do: open with O_TRUNC, write, close; no lock) while saves
// run: after each round its last write is in the file, whatever the save
// did.
TEST_F(ReplaceTest, AnEmulatorRewritingTheFileLosesNoWriteToASave)
{
    const Kind& kind = Compressed[0];
    KindFile file(kind);
    std::vector<Bytes> versions;
    for (int mark = 1; mark <= 200; ++mark)
        versions.push_back(kind.build(Marked(static_cast<std::uint8_t>(mark))));

    // Shared with the emulator: whether to write, which round it was last
    // told to stop, the last round it stopped for, and the mark it wrote
    // last.
    struct Shared {
        std::atomic<int> writing, stopFor, stoppedFor, last, quit;
    };
    auto* shared = static_cast<Shared*>(
        ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(shared, MAP_FAILED);
    new (shared) Shared{{0}, {-1}, {-1}, {0}, {0}};
    const pid_t emulator = ::fork();
    if (emulator == 0) {
        unsigned next = 0;
        while (!shared->quit.load()) {
            if (!shared->writing.load()) {
                shared->stoppedFor.store(shared->stopFor.load());
                ::sched_yield();  // the saver first, on a busy machine
                continue;
            }
            // A pause of a varying length before each save of the emulator.
            ::usleep((next * 7919u) % 12000u);
            if (!shared->writing.load())
                continue;
            const Bytes& version = versions[next % versions.size()];
            const int fd = ::open(file.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, version.data(), version.size()) != static_cast<ssize_t>(version.size()))
                ::_exit(1);
            ::close(fd);
            shared->last.store(static_cast<int>(next % versions.size()) + 1);
            ++next;
        }
        ::_exit(0);
    }
    ASSERT_GT(emulator, 0);

    const int rounds = 300;
    int saved = 0, changed = 0, notAState = 0, lost = 0;
    for (int round = 0; round < rounds; ++round) {
        shared->writing.store(1);
        const std::string outcome = SaveLives(file.path(), static_cast<std::uint8_t>(round % 100 + 1));
        shared->writing.store(0);
        shared->stopFor.store(round);
        // The emulator's write under way, if any, has ended.
        while (shared->stoppedFor.load() != round)
            ::sched_yield();
        const int last = shared->last.load();
        if (outcome.empty())
            ++saved;
        else if (outcome == Changed(file.path()))
            ++changed;
        else
            ++notAState;  // read while the emulator was half-way through its write
        if (last != 0 && file.ram(file.path(), MarkAddress) != last)
            ++lost;
    }
    shared->quit.store(1);
    int status = 0;
    ::waitpid(emulator, &status, 0);
    ::munmap(shared, sizeof(Shared));
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(file.entries(), std::vector<std::string>{"mario.000"});
    RecordProperty("rounds", rounds);
    RecordProperty("saved", saved);
    RecordProperty("changed", changed);
    RecordProperty("refused", notAState);
    std::printf("rounds %d: saved %d, changed meanwhile %d, refused %d, lost %d\n", rounds, saved, changed, notAState,
                lost);
}

// Another editor's save replaces the state between this command's open of
// the name and its lock (it held the file until then): the command goes on
// with the file the name leads to now, not the old one without a name.
TEST_F(ReplaceTest, AnOpenThatMeetsAReplacementWorksOnTheNewFile)
{
    for (const Kind& kind : Compressed) {
        SCOPED_TRACE(kind.name);
        KindFile file(kind);
        const Bytes newer = kind.build(Marked(9));
        bool replaced = false;
        stepAction = [&](SaveState::CommandStep step) {
            if (step != SaveState::CommandStep::Locking || replaced)
                return;
            replaced = true;
            WriteBytes(file.folder() / "other", newer);
            fs::rename(file.folder() / "other", file.path());
        };
        CommandFile state(file.path(), CommandFile::Access::ReadWrite);
        stepAction = nullptr;
        EXPECT_EQ(state.ReadRam(MarkAddress), 9);
        state.WriteRam({{LivesAddress, 42}});
        EXPECT_EQ(file.ram(file.path(), LivesAddress), 42);
        EXPECT_EQ(file.ram(file.path(), MarkAddress), 9);
    }
}

// Two editors save one state in turns, as fast as they can, each save a
// short hold: a waiting save is served when the other lets go, however
// briefly, and never gives up with "Cannot open file" while no hold lasts
// as long as the wait.
TEST(Waiting, TwoSaversInTurnsAreBothServed)
{
    const Kind kinds[] = {
        Compressed[0],
        {"Snes9x plain", [](const Bytes& r) { return FormatBuilders::Snes9xFile(r, 12, false); },
         [](const Bytes& file) { return file; }, 68136},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        KindFile file(kind);
        constexpr int Savers = 2, Saves = 400;
        struct Shared {
            std::atomic<int> ready, saved, refused, other;
        };
        auto* shared = static_cast<Shared*>(
            ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(shared, MAP_FAILED);
        new (shared) Shared{{0}, {0}, {0}, {0}};
        const std::string refusal = "Cannot open file " + file.path().string();
        pid_t savers[Savers];
        for (int saver = 0; saver < Savers; ++saver) {
            savers[saver] = ::fork();
            if (savers[saver] == 0) {
                // Both start together.
                shared->ready.fetch_add(1);
                while (shared->ready.load() != Savers)
                    ::sched_yield();
                for (int save = 0; save < Saves; ++save) {
                    const std::string outcome =
                        SaveLives(file.path(), static_cast<std::uint8_t>(saver * 100 + save % 100));
                    if (outcome.empty())
                        shared->saved.fetch_add(1);
                    else if (outcome == refusal)
                        shared->refused.fetch_add(1);
                    else
                        shared->other.fetch_add(1);
                }
                ::_exit(0);
            }
            ASSERT_GT(savers[saver], 0);
        }
        bool exited = true;
        for (const pid_t saver : savers) {
            int status = 0;
            ::waitpid(saver, &status, 0);
            exited = exited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        EXPECT_TRUE(exited);
        EXPECT_EQ(shared->refused.load(), 0);
        EXPECT_EQ(shared->other.load(), 0);
        EXPECT_EQ(shared->saved.load(), Savers * Saves);
        std::printf("%s: %d saves, saved %d, \"Cannot open file\" %d, other failures %d\n", kind.name, Savers * Saves,
                    shared->saved.load(), shared->refused.load(), shared->other.load());
        ::munmap(shared, sizeof(Shared));
        EXPECT_EQ(file.entries(), std::vector<std::string>{"mario.000"});
    }
}

// --- What the file has ---------------------------------------------------

std::string Run(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "popen failed";
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    ::pclose(pipe);
    return output;
}

std::string Quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

std::string Acl(const fs::path& path)
{
    return Run("getfacl --omit-header --absolute-names " + Quoted(path) + " 2>&1");
}

std::string Attribute(const fs::path& path, const char* name)
{
    char value[64];
    const ssize_t length = ::getxattr(path.c_str(), name, value, sizeof value);
    return length < 0 ? std::string("none") : std::string(value, static_cast<std::size_t>(length));
}

std::string OwnerAndMode(const fs::path& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return "missing";
    char text[64];
    std::snprintf(text, sizeof text, "%u:%u %04o", static_cast<unsigned>(status.st_uid),
                  static_cast<unsigned>(status.st_gid), static_cast<unsigned>(status.st_mode & 07777));
    return text;
}

// Whether chattr's flag d (no dump) is set; "unsupported" where the file
// system has no flags.
std::string NoDump(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    const bool got = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!got)
        return "unsupported";
    return (flags & FS_NODUMP_FL) != 0 ? "nodump" : "dump";
}

bool FlagsWork(const fs::path& folder)
{
    return NoDump(folder) != "unsupported";
}

// Root saves a state that has something a new file would not get by
// itself: the state keeps it, and gets the new lives.
TEST_F(ReplaceTest, EverythingTheFileHadIsKeptWhenRootSaves)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: files of other owners";
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> give;
        std::function<std::string(const KindFile& state, const fs::path& file)> probe;
        const char* before;  // nullptr: not looked at
        const char* after;
    };
    const fs::path second = "second.000";
    const Case cases[] = {
        {"an ACL for another user",
         [](const fs::path& f) {
             ::chmod(f.c_str(), 0640);
             std::system(("setfacl -m u:daemon:rw " + Quoted(f)).c_str());
         },
         [](const KindFile&, const fs::path& f) { return Acl(f); },
         "user::rw-\nuser:daemon:rw-\ngroup::r--\nmask::rw-\nother::---\n\n",
         "user::rw-\nuser:daemon:rw-\ngroup::r--\nmask::rw-\nother::---\n\n"},
        {"an extended attribute", [](const fs::path& f) { ::setxattr(f.c_str(), "user.slot", "world 5", 7, 0); },
         [](const KindFile&, const fs::path& f) { return Attribute(f, "user.slot"); }, "world 5", "world 5"},
        {"the no-dump flag", [](const fs::path& f) { std::system(("chattr +d " + Quoted(f)).c_str()); },
         [](const KindFile&, const fs::path& f) { return NoDump(f); }, "nodump", "nodump"},
        {"another owner and group, and an odd mode",
         [](const fs::path& f) {
             ::chown(f.c_str(), 1, 1);
             ::chmod(f.c_str(), 0604);
         },
         [](const KindFile&, const fs::path& f) { return OwnerAndMode(f); }, "1:1 0604", "1:1 0604"},
        {"a second name", [&second](const fs::path& f) { fs::create_hard_link(f, f.parent_path() / second); },
         [&second](const KindFile& state, const fs::path& f) {
             return std::to_string(fs::hard_link_count(f)) + " names, the other with lives " +
                    std::to_string(state.ram(f.parent_path() / second, LivesAddress));
         },
         nullptr, "2 names, the other with lives 42"},
    };
    for (const Kind& kind : Compressed) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.what);
            KindFile file(kind);
            if (std::string(c.what) == "the no-dump flag" && !FlagsWork(file.folder())) {
                std::printf("no file flags on this file system: the flag case is not run\n");
                continue;
            }
            c.give(file.path());
            if (c.before) {
                ASSERT_EQ(c.probe(file, file.path()), c.before) << "not given";
            }
            EXPECT_EQ(SaveLives(file.path(), 42), "");
            EXPECT_EQ(file.ram(file.path(), LivesAddress), 42);
            EXPECT_EQ(c.probe(file, file.path()), c.after);
            for (const std::string& entry : file.entries())
                EXPECT_EQ(entry.find("kestrove"), std::string::npos) << entry;
        }
    }
}

// Runs the save as user `nobody`; what() of the failure, or "".
std::string SaveAsNobody(const fs::path& path, std::uint8_t lives)
{
    int report[2];
    if (::pipe(report) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        std::string outcome;
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            outcome = "cannot become nobody";
        else
            outcome = SaveLives(path, lives);
        (void)!::write(report[1], outcome.data(), outcome.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string outcome;
    char buffer[256];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
        outcome.append(buffer, static_cast<std::size_t>(got));
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    return outcome;
}

// A user who may write the file through its ACL but does not own it saves
// it: the file stays its owner's with everything it had, as a file of
// several names, a file in an append-only folder and a file in a folder
// that gives new files its group do, and nothing is left beside it.
TEST_F(ReplaceTest, EverythingTheFileHadIsKeptWhenAnotherUserSaves)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder)> prepareFolder;
    };
    const Case cases[] = {
        {"a plain folder", [](const fs::path&) {}},
        {"a set-group-ID folder of another group",
         [](const fs::path& folder) {
             ::chown(folder.c_str(), 0, 1);
             ::chmod(folder.c_str(), 02777);
         }},
    };
    for (const Kind& kind : Compressed) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.what);
            KindFile file(kind);
            ::chmod(file.folder().c_str(), 0777);
            c.prepareFolder(file.folder());
            ::chmod(file.path().c_str(), 0640);
            std::system(("setfacl -m u:nobody:rw " + Quoted(file.path())).c_str());
            ASSERT_EQ(Acl(file.path()), "user::rw-\nuser:nobody:rw-\ngroup::r--\nmask::rw-\nother::---\n\n");
            EXPECT_EQ(SaveAsNobody(file.path(), 42), "");
            EXPECT_EQ(file.ram(file.path(), LivesAddress), 42);
            // The mode's group bits are the ACL's mask.
            EXPECT_EQ(OwnerAndMode(file.path()), "0:0 0660");
            EXPECT_EQ(Acl(file.path()), "user::rw-\nuser:nobody:rw-\ngroup::r--\nmask::rw-\nother::---\n\n");
            EXPECT_EQ(file.entries(), std::vector<std::string>{"mario.000"});
        }
    }
}

// A folder that takes new names but lets none go (chattr +a): the save
// writes into the same file and leaves nothing behind.
TEST_F(ReplaceTest, AnAppendOnlyFolderGetsNoNewName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for chattr +a";
    for (const Kind& kind : Compressed) {
        SCOPED_TRACE(kind.name);
        KindFile file(kind);
        if (!FlagsWork(file.folder())) {
            std::printf("no file flags on this file system: the append-only folder is not tried\n");
            return;
        }
        ASSERT_EQ(std::system(("chattr +a " + Quoted(file.folder())).c_str()), 0);
        const std::string outcome = SaveLives(file.path(), 42);
        const std::vector<std::string> entries = file.entries();
        std::system(("chattr -a " + Quoted(file.folder())).c_str());
        EXPECT_EQ(outcome, "");
        EXPECT_EQ(file.ram(file.path(), LivesAddress), 42);
        EXPECT_EQ(entries, std::vector<std::string>{"mario.000"});
    }
}

}  // namespace
