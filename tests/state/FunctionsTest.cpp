// The one-byte file routines on real files: the byte rules, every way the
// open or the transfer can fail, and that nothing else of the file changes.
// Standard C++ and GoogleTest only: the same file runs on Linux and, built
// for Windows, under Wine. Cases that need one system's files (locks of
// other processes, FIFOs, devices, permission bits; the read-only attribute,
// share modes) are marked for it.

#include "state/Functions.h"
#include "state/CommandStep.h"
#include "state/StateFileCheck.h"
#include "tests/support/StateFile.h"
#ifndef _WIN32
#include "tests/support/LockHolder.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The name as UTF-8, the way the messages carry it.
std::string Utf8(const fs::path& path)
{
#ifdef _WIN32
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
#else
    return path.native();  // the name's own bytes, valid UTF-8 or not
#endif
}

std::string OpenMessage(const fs::path& path)
{
    return "Cannot open file " + Utf8(path);
}

// Open descriptors (handles on Windows) of this process; a routine that leaks
// one on some path shows up as a difference. (Wine reports no handle count;
// there a leaked handle shows when the file can no longer be read after the
// call, as it is held without sharing.)
std::size_t OpenDescriptors()
{
#ifdef _WIN32
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
#else
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
#endif
}

// Compares two file contents without printing them: on a mismatch, the
// lengths and the first offset where they differ.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    const auto difference = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure() << "contents differ: " << actual.size() << " bytes instead of "
                                         << expected.size() << ", first difference at offset "
                                         << (difference.first - actual.begin());
}

// what() of the exception call raises, or a note that it raised none.
std::string MessageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

// Another opener that holds the file until it is released: alone, or
// willing to share it with others (which still keeps out an opener that
// wants the file to itself).
class Holder {
public:
    enum class Mode { Alone, Sharing };

    explicit Holder(const fs::path& path, Mode mode = Mode::Alone)
    {
#ifdef _WIN32
        const DWORD share = mode == Mode::Alone ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
        handle_ =
            CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE)
            throw std::runtime_error("cannot hold the test file");
#else
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0 || ::flock(fd_, (mode == Mode::Alone ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
            throw std::runtime_error("cannot lock the test file");
#endif
    }
    ~Holder()
    {
        Release();
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    void Release()
    {
#ifdef _WIN32
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
#else
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
#endif
    }

private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
};

// --- Byte rules -------------------------------------------------------------

struct WriteCase {
    std::int32_t value;
    int stored;  // -1: the file stays untouched
};

class WriteValue : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteValue, StoresTheLowByteOrSkipsValuesAbove255)
{
    const WriteCase c = GetParam();
    const std::int32_t offset = 6609;  // lives
    StateFile state;
    WriteFileByte(offset, state.path(), c.value);

    std::string expected = state.original();
    if (c.stored >= 0)
        expected[offset] = static_cast<char>(c.stored);
    EXPECT_TRUE(SameBytes(state.bytes(), expected));
    EXPECT_EQ(ReadFileByte(offset, state.path()),
              c.stored >= 0 ? c.stored : static_cast<unsigned char>(state.original()[offset]));
}

INSTANTIATE_TEST_SUITE_P(Values, WriteValue,
                         ::testing::Values(WriteCase{0, 0}, WriteCase{1, 1}, WriteCase{200, 200}, WriteCase{255, 255},
                                           WriteCase{256, -1}, WriteCase{300, -1}, WriteCase{INT_MAX, -1},
                                           WriteCase{-1, 255}, WriteCase{-9, 247}, WriteCase{-56, 200},
                                           WriteCase{-256, 0}, WriteCase{-257, 255}, WriteCase{INT_MIN, 0}));

TEST(ByteRules, ReadsBytesWithoutSign)
{
    StateFile state;
    // The header is where the synthetic file is known byte by byte.
    EXPECT_EQ(ReadFileByte(0, state.path()), 'Z');
    EXPECT_EQ(ReadFileByte(26, state.path()), 0x1A);
    EXPECT_EQ(ReadFileByte(27, state.path()), 0x8F);
    EXPECT_EQ(ReadFileByte(StateFile::Size - 1, state.path()), static_cast<unsigned char>(state.original().back()));

    for (int value : {0, 127, 128, 200, 255}) {
        WriteFileByte(11073, state.path(), value);
        EXPECT_EQ(ReadFileByte(11073, state.path()), value);
    }
}

TEST(ByteRules, ValueAbove255NeverOpensTheFile)
{
    // A missing file raises nothing and is not created when the value is
    // skipped anyway.
    StateFile state;
    const fs::path missing = state.folder() / "missing.zst";
    EXPECT_NO_THROW(WriteFileByte(0, missing, 256));
    EXPECT_NO_THROW(WriteFileByte(0, missing, INT_MAX));
    EXPECT_FALSE(fs::exists(missing));
}

TEST(ByteRules, WritePastTheEndLengthensTheFileToEndWithThatByte)
{
    StateFile state;
    const std::int32_t offset = StateFile::Size + 10;
    WriteFileByte(offset, state.path(), 7);

    const std::string content = state.bytes();
    ASSERT_EQ(content.size(), static_cast<std::size_t>(offset) + 1);
    EXPECT_TRUE(SameBytes(content.substr(0, StateFile::Size), state.original()));
    EXPECT_EQ(content.substr(StateFile::Size, 10), std::string(10, '\0'));
    EXPECT_EQ(content.back(), 7);
    EXPECT_EQ(ReadFileByte(offset, state.path()), 7);

    WriteFileByte(offset, state.path(), 0x55);  // the last byte again: the length stays
    EXPECT_EQ(fs::file_size(state.path()), static_cast<std::uintmax_t>(offset) + 1);
    EXPECT_EQ(state.at(offset), 0x55);
}

// Many writes at random offsets, neighbours included, with random values:
// after each batch the file is exactly the model, so no write touched any
// other byte or the length.
TEST(ByteRules, RandomWritesChangeOnlyTheirByte)
{
    StateFile state;
    const std::uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> anyOffset(0, StateFile::Size - 1);
    std::uniform_int_distribution<std::int32_t> anyValue(-600, 600);
    std::uniform_int_distribution<int> step(-1, 1);

    std::string model = state.original();
    std::int32_t offset = anyOffset(random);
    for (int batch = 0; batch < 20; ++batch) {
        for (int i = 0; i < 50; ++i) {
            // Half the time stay next to the previous write.
            offset = (i % 2 == 0) ? anyOffset(random) : std::clamp(offset + step(random), 0, StateFile::Size - 1);
            const std::int32_t value = anyValue(random);
            WriteFileByte(offset, state.path(), value);
            if (value <= 255)
                model[offset] = static_cast<char>(value & 0xFF);
        }
        ASSERT_TRUE(SameBytes(state.bytes(), model)) << "after batch " << batch;
    }
}

TEST(FileNames, GreekBlanksAndQuotesAreJustPathCharacters)
{
    StateFile state;
    const fs::path folder = state.folder() / fs::path(u8"Τα έγγραφά μου 'παιχνίδια'");
    ASSERT_TRUE(fs::create_directory(folder));
    const char8_t* names[] = {
        u8"Σώσιμο 1.zst",      u8"  two  blanks .zs1", u8"it's $(echo x) %TEMP% -n.zst",
#ifndef _WIN32
        u8"\"quoted\"; *.zst", u8"back\\slash.zst",
#endif
    };
    for (const char8_t* name : names) {
        const fs::path path = folder / fs::path(name);
        SCOPED_TRACE(Utf8(path));
        StateFile::Write(path, std::string(16, '\x01'));
        WriteFileByte(3, path, 9);
        EXPECT_EQ(ReadFileByte(3, path), 9);
        EXPECT_EQ(StateFile::Read(path), std::string(3, '\x01') + '\x09' + std::string(12, '\x01'));

        // The message carries the name as given, in UTF-8.
        ASSERT_TRUE(fs::remove(path));
        const std::u8string expected = u8"Cannot open file " + folder.u8string() +
                                       static_cast<char8_t>(fs::path::preferred_separator) + std::u8string(name);
        EXPECT_EQ(MessageOf([&] { ReadFileByte(0, path); }), std::string(expected.begin(), expected.end()));
        EXPECT_FALSE(fs::exists(path));
    }
}

// The whole message as a literal: Greek letters reach what() as UTF-8.
TEST(FileNames, GreekNameInTheMessageIsUtf8)
{
    const fs::path name(u8"Σώσιμο.zst");  // no such file in the working folder
    EXPECT_EQ(MessageOf([&] { WriteFileByte(0, name, 1); }),
              "Cannot open file \xCE\xA3\xCF\x8E\xCF\x83\xCE\xB9\xCE\xBC\xCE\xBF.zst");
}

// --- Faults -----------------------------------------------------------------

// Prepares a fault beside the state file; returns the name to call with. May
// leave another opener holding the file in *holder.
using FaultSetUp = std::function<fs::path(StateFile& state, std::unique_ptr<Holder>* holder)>;

// Which routine meets the fault.
enum class Call { Read, Write, Check };

struct Fault {
    const char* name;
    FaultSetUp setUp;
    Call call;
    std::int32_t offset;
    // Expected what(); empty means "Cannot open file <name>".
    std::string message;
};

void PrintTo(const Fault& fault, std::ostream* out)
{
    *out << fault.name;
}

class Faults : public ::testing::TestWithParam<Fault> {};

TEST_P(Faults, RaiseTheirMessageAndLeaveNoDescriptorOpen)
{
    const Fault& fault = GetParam();
    StateFile state;
    std::unique_ptr<Holder> holder;
    const fs::path target = fault.setUp(state, &holder);
    std::string expected = fault.message.empty() ? OpenMessage(target) : fault.message;
    expected.resize(std::strlen(expected.c_str()));  // what() is a C string: it ends at a NUL
    std::error_code error;
    const bool existed = fs::exists(target, error);
    const std::size_t descriptors = OpenDescriptors();

    EXPECT_EQ(MessageOf([&] {
                  switch (fault.call) {
                  case Call::Read:
                      ReadFileByte(fault.offset, target);
                      break;
                  case Call::Write:
                      WriteFileByte(fault.offset, target, 1);
                      break;
                  case Call::Check:
                      SaveState::IsSaveState(target);
                      break;
                  }
              }),
              expected);

    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(fs::exists(target, error), existed) << "the file was created";
    holder.reset();
    if (fs::exists(state.path())) {
        EXPECT_TRUE(SameBytes(state.bytes(), state.original())) << "the state file changed";
    }
}

fs::path Removed(StateFile& state, std::unique_ptr<Holder>*)
{
    fs::remove(state.path());
    return state.path();
}

fs::path Folder(StateFile& state, std::unique_ptr<Holder>*)
{
    fs::create_directory(state.folder() / "folder.zst");
    return state.folder() / "folder.zst";
}

// Another opener holds the file for as long as the test runs.
fs::path HeldByAnother(StateFile& state, std::unique_ptr<Holder>* holder)
{
    *holder = std::make_unique<Holder>(state.path());
    return state.path();
}

// Even an opener that shares the file keeps it from us.
fs::path SharedByAnother(StateFile& state, std::unique_ptr<Holder>* holder)
{
    *holder = std::make_unique<Holder>(state.path(), Holder::Mode::Sharing);
    return state.path();
}

fs::path Same(StateFile& state, std::unique_ptr<Holder>*)
{
    return state.path();
}

fs::path Empty(StateFile&, std::unique_ptr<Holder>*)
{
    return {};
}

// A NUL inside the name must not cut it down to the state file's own name.
fs::path EmbeddedNul(StateFile& state, std::unique_ptr<Holder>*)
{
    fs::path::string_type name = state.path().native();
    name += fs::path::value_type{0};
    name += fs::path(".bak").native();
    return fs::path(name);
}

#ifdef _WIN32

// A device, not a file on disk.
fs::path NulDevice(StateFile&, std::unique_ptr<Holder>*)
{
    return "NUL";
}

#else

fs::path LinkTo(StateFile& state, const char* device)
{
    const fs::path link = state.folder() / "device.zst";
    fs::create_symlink(device, link);
    return link;
}

fs::path DevZeroLink(StateFile& state, std::unique_ptr<Holder>*)
{
    return LinkTo(state, "/dev/zero");
}

fs::path DevNullLink(StateFile& state, std::unique_ptr<Holder>*)
{
    return LinkTo(state, "/dev/null");
}

fs::path DevFull(StateFile&, std::unique_ptr<Holder>*)
{
    return "/dev/full";
}

// A link to the state file is the state file: reaching it through a link
// to a missing file fails like the missing file.
fs::path DanglingLink(StateFile& state, std::unique_ptr<Holder>*)
{
    const fs::path link = state.folder() / "dangling.zst";
    fs::create_symlink(state.folder() / "gone.zst", link);
    return link;
}

// Read only for everyone: even root may not write it.
fs::path NoWriteBits(StateFile& state, std::unique_ptr<Holder>*)
{
    fs::permissions(state.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    return state.path();
}

#endif

INSTANTIATE_TEST_SUITE_P(
    Files, Faults,
    ::testing::Values(
        Fault{"RemovedFileRead", Removed, Call::Read, 0, {}}, Fault{"RemovedFileWrite", Removed, Call::Write, 0, {}},
        Fault{"FolderRead", Folder, Call::Read, 0, {}}, Fault{"FolderWrite", Folder, Call::Write, 0, {}},
        Fault{"FolderCheck", Folder, Call::Check, 0, {}}, Fault{"HeldRead", HeldByAnother, Call::Read, 0, {}},
        Fault{"HeldWrite", HeldByAnother, Call::Write, 6609, {}}, Fault{"HeldCheck", HeldByAnother, Call::Check, 0, {}},
        Fault{"SharedRead", SharedByAnother, Call::Read, 0, {}},
        Fault{"SharedWrite", SharedByAnother, Call::Write, 6609, {}}, Fault{"EmptyNameRead", Empty, Call::Read, 0, {}},
        Fault{"EmptyNameWrite", Empty, Call::Write, 0, {}}, Fault{"EmbeddedNulRead", EmbeddedNul, Call::Read, 0, {}},
        Fault{"EmbeddedNulWrite", EmbeddedNul, Call::Write, 0, {}},
        Fault{"ReadAtTheEnd", Same, Call::Read, StateFile::Size, "Stream read error"},
        Fault{"ReadFarPastTheEnd", Same, Call::Read, INT_MAX, "Stream read error"},
        Fault{"ReadNegativeOffset", Same, Call::Read, -1, "Stream read error"},
        Fault{"WriteNegativeOffset", Same, Call::Write, -1, "Stream write error"}
#ifdef _WIN32
        ,
        Fault{"NulDeviceRead", NulDevice, Call::Read, 0, {}}, Fault{"NulDeviceWrite", NulDevice, Call::Write, 0, {}}
#else
        ,
        Fault{"DevZeroLinkRead", DevZeroLink, Call::Read, 0, {}},
        Fault{"DevZeroLinkWrite", DevZeroLink, Call::Write, 0, {}},
        Fault{"DevNullLinkRead", DevNullLink, Call::Read, 0, {}},
        Fault{"DevNullLinkWrite", DevNullLink, Call::Write, 0, {}}, Fault{"DevFullWrite", DevFull, Call::Write, 0, {}},
        Fault{"DanglingLinkRead", DanglingLink, Call::Read, 0, {}},
        Fault{"NoWriteBitsWrite", NoWriteBits, Call::Write, 6609, {}}
#endif
        ),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// --- Sharing ----------------------------------------------------------------

TEST(Sharing, FileIsHeldOnlyDuringTheCall)
{
    StateFile state;
    Holder holder(state.path());
    EXPECT_EQ(MessageOf([&] { ReadFileByte(0, state.path()); }), OpenMessage(state.path()));
    // Once the other opener lets go, the routines get the file again...
    holder.Release();
    WriteFileByte(6610, state.path(), 42);
    EXPECT_EQ(ReadFileByte(6610, state.path()), 42);
    // ...and our calls left nothing behind that keeps another opener out.
    EXPECT_NO_THROW(Holder{state.path()});
}

// Tries to take the file as a second opener: true when it was refused
// because someone else has it.
bool SecondOpenerRefused(const fs::path& path)
{
#ifdef _WIN32
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool refused = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return refused;
#endif
}

// While the routines run in a loop, a second opener keeps trying the file
// and, at least once, finds it taken: the calls hold it exclusively. The
// calls themselves wait the second opener's moments out and all succeed.
TEST(Sharing, SecondOpenerIsRefusedWhileACallHoldsTheFile)
{
    StateFile state;
    std::atomic<bool> refused{false};
    std::atomic<bool> stop{false};
    std::thread prober([&] {
        while (!stop && !refused)
            if (SecondOpenerRefused(state.path()))
                refused = true;
    });
    const auto giveUp = std::chrono::steady_clock::now() + 30s;  // a guard against hanging, not a speed limit
    int calls = 0;
    try {
        while (!refused && std::chrono::steady_clock::now() < giveUp) {
            WriteFileByte(6609, state.path(), calls % 200);
            EXPECT_EQ(ReadFileByte(6609, state.path()), calls % 200);
            ++calls;
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << "call " << calls << ": " << e.what();
    }
    stop = true;
    prober.join();
    EXPECT_TRUE(refused) << "the second opener always got the file, over " << calls << " calls";
}

#ifdef _WIN32

// Another opener holds the file: a momentary holder lets go when the call
// under test has found the file held once (the state layer's step Held),
// a long one when the test is done.
enum class Hold { Momentary, Long };

class TimedHolder {
public:
    TimedHolder(const fs::path& path, Hold hold) : holder_(path)
    {
        if (hold != Hold::Momentary)
            return;
        current_ = this;
        SaveState::SetCommandStepHook([](SaveState::CommandStep step, int) {
            if (current_ && step == SaveState::CommandStep::Held)
                current_->holder_.Release();
        });
    }
    ~TimedHolder()
    {
        SaveState::SetCommandStepHook(nullptr);
        current_ = nullptr;
    }

private:
    static inline TimedHolder* current_ = nullptr;
    Holder holder_;
};

constexpr auto Momentary = Hold::Momentary;
constexpr auto Long = Hold::Long;

#else

// Another process holds the file under its lock: a momentary holder until
// the call has been refused once, a long one until the test is done.
using TimedHolder = LockHolder;
constexpr auto Momentary = LockHolder::UntilRefused;
constexpr auto Long = LockHolder::UntilReleased;

#endif

TEST(Sharing, MomentaryHolderDelaysTheCallInsteadOfFailingIt)
{
    StateFile state;
    {
        TimedHolder holder(state.path(), Momentary);
        EXPECT_NO_THROW(WriteFileByte(6609, state.path(), 42));
    }
    EXPECT_EQ(state.changes(), (std::map<std::int32_t, unsigned char>{{6609, 42}}));
    {
        TimedHolder holder(state.path(), Momentary);
        EXPECT_EQ(ReadFileByte(6609, state.path()), 42);
    }
}

TEST(Sharing, LongHolderStillFailsTheCall)
{
    StateFile state;
    {
        TimedHolder holder(state.path(), Long);
        EXPECT_EQ(MessageOf([&] { WriteFileByte(6609, state.path(), 42); }), OpenMessage(state.path()));
        EXPECT_EQ(MessageOf([&] { ReadFileByte(6609, state.path()); }), OpenMessage(state.path()));
    }
    EXPECT_TRUE(SameBytes(state.bytes(), state.original()));
}

// --- One system's files -----------------------------------------------------

#ifdef _WIN32

TEST(ReadOnly, AttributeAllowsReadingButNotWriting)
{
    StateFile state;
    ASSERT_TRUE(SetFileAttributesW(state.path().c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ReadFileByte(27, state.path()), 0x8F);
    EXPECT_EQ(MessageOf([&] { WriteFileByte(6609, state.path(), 99); }), OpenMessage(state.path()));
    SetFileAttributesW(state.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(SameBytes(state.bytes(), state.original()));
}

// A pipe that is waiting for a client: opening it would connect at once, so
// only its type tells it from a file.
TEST(NotAFile, NamedPipeFailsToOpen)
{
    const std::wstring name = L"\\\\.\\pipe\\kestrove-test-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_NOWAIT,
                                           PIPE_UNLIMITED_INSTANCES, 64, 64, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const fs::path pipe(name);
    const std::size_t descriptors = OpenDescriptors();
    EXPECT_EQ(MessageOf([&] { ReadFileByte(0, pipe); }), OpenMessage(pipe));
    EXPECT_EQ(MessageOf([&] { WriteFileByte(0, pipe, 1); }), OpenMessage(pipe));
    EXPECT_EQ(MessageOf([&] { SaveState::IsSaveState(pipe); }), OpenMessage(pipe));
    EXPECT_EQ(OpenDescriptors(), descriptors);
    char byte;
    DWORD got = 0;
    EXPECT_FALSE(ReadFile(server, &byte, 1, &got, nullptr) && got > 0) << "the pipe received a byte";
    CloseHandle(server);
}

#else

TEST(ReadOnly, NoWriteBitsAllowReadingButNotWritingEvenForRoot)
{
    StateFile state;
    fs::permissions(state.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(ReadFileByte(27, state.path()), 0x8F);
    EXPECT_EQ(MessageOf([&] { WriteFileByte(6609, state.path(), 99); }), OpenMessage(state.path()));
    // One write bit, even of others, is enough for whoever the system lets in.
    if (::geteuid() == 0) {
        fs::permissions(state.path(), fs::perms::others_write, fs::perm_options::add);
        WriteFileByte(6609, state.path(), 99);
        EXPECT_EQ(state.changes(), (std::map<std::int32_t, unsigned char>{{6609, 99}}));
    } else {
        EXPECT_TRUE(SameBytes(state.bytes(), state.original()));
    }
}

// Runs body in a child process that has given up root, so that permission
// bits apply to it. Returns the child's exit status, or -1 when privileges
// cannot be dropped here.
int RunUnprivileged(const std::function<int()>& body)
{
    constexpr uid_t Nobody = 65534;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            ::_exit(77);
        int status = 1;
        try {
            status = body();
        } catch (...) {
        }
        ::_exit(status);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 1;
    return WEXITSTATUS(status) == 77 ? -1 : WEXITSTATUS(status);
}

TEST(ReadOnly, NoPermissionFailsToOpen)
{
    // A file of another user that grants nothing to others.
    StateFile state;
    fs::permissions(state.folder(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(state.path(), fs::perms::owner_read | fs::perms::owner_write);
    const auto body = [&] {
        if (MessageOf([&] { ReadFileByte(0, state.path()); }) != OpenMessage(state.path()))
            return 2;
        return MessageOf([&] { WriteFileByte(0, state.path(), 1); }) == OpenMessage(state.path()) ? 0 : 3;
    };
    const int status = ::geteuid() == 0 ? RunUnprivileged(body) : -1;
    if (status == -1)
        GTEST_SKIP() << "needs a second user: runs only as root, which can become nobody";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(SameBytes(state.bytes(), state.original()));
}

// A write the file system refuses (here: the file may not grow past the
// process's size limit) is a write error, and the file keeps its length.
TEST(WriteErrors, FileThatCannotGrowGivesStreamWriteError)
{
    StateFile state;
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{StateFile::Size, StateFile::Size};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(10);
        if (MessageOf([&] { WriteFileByte(StateFile::Size - 1, state.path(), 9); }) != "(no exception)")
            ::_exit(11);  // within the limit a write still works
        ::_exit(MessageOf([&] { WriteFileByte(StateFile::Size, state.path(), 1); }) == "Stream write error" ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(state.changes(), (std::map<std::int32_t, unsigned char>{{StateFile::Size - 1, 9}}));
}

// Runs call on a thread and returns its message. A call that waits on the
// FIFO fails the test, and is then released by opening the FIFO's other end.
std::string MessageWithoutWaiting(const fs::path& fifo, const std::function<void()>& call)
{
    auto result = std::async(std::launch::async, [&] { return MessageOf(call); });
    if (result.wait_for(20s) == std::future_status::timeout) {  // a guard against hanging, not a speed limit
        ADD_FAILURE() << "the call waited on the FIFO";
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        result.wait();
        ::close(reader);
        ::close(writer);
    }
    return result.get();
}

TEST(NotAFile, FifoFailsToOpenWithoutWaiting)
{
    // No process has the FIFO's other end: a plain open would wait for one.
    StateFile state;
    const fs::path fifo = state.folder() / "pipe.zst";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    EXPECT_EQ(MessageWithoutWaiting(fifo, [&] { ReadFileByte(0, fifo); }), OpenMessage(fifo));
    EXPECT_EQ(MessageWithoutWaiting(fifo, [&] { WriteFileByte(0, fifo, 1); }), OpenMessage(fifo));
    EXPECT_EQ(MessageWithoutWaiting(fifo, [&] { SaveState::IsSaveState(fifo); }), OpenMessage(fifo));

    // With a reader present a write would go through to it: still refused,
    // and the reader gets nothing.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(MessageWithoutWaiting(fifo, [&] { WriteFileByte(0, fifo, 1); }), OpenMessage(fifo));
    char byte;
    EXPECT_EQ(::read(reader, &byte, 1), 0);
    ::close(reader);
}

// Invalid UTF-8 in a name is carried to the system as it is: it never lands
// on a sibling whose name holds U+FFFD in its place.
TEST(FileNames, InvalidUtf8ByteIsNotReplaced)
{
    StateFile state;
    const fs::path invalid = state.folder() / "Mario\xFF.zst";
    const fs::path replaced = state.folder() / "Mario\xEF\xBF\xBD.zst";
    StateFile::Write(replaced, state.original());

    EXPECT_EQ(MessageOf([&] { WriteFileByte(6609, invalid, 1); }), "Cannot open file " + invalid.native());
    EXPECT_FALSE(fs::exists(invalid));

    StateFile::Write(invalid, state.original());
    WriteFileByte(6609, invalid, 1);
    EXPECT_EQ(ReadFileByte(6609, invalid), 1);
    EXPECT_TRUE(SameBytes(StateFile::Read(replaced), state.original())) << "the sibling was written";
}

#endif

}  // namespace
