// The one-byte file routines on real files: the byte rules, every way the
// open or the transfer can fail, and that nothing else of the file changes.

#include "Functions.h"
#include "StateFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string OpenMessage(const QString& path)
{
    return "Cannot open file " + path.toStdString();
}

// Open descriptors of this process; a routine that leaks one on some path
// shows up as a difference.
std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

class StateFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("Super Mario World.zst");
        original = StateFile::MakeContent();
        StateFile::Write(path, original);
    }

    QTemporaryDir dir;
    QString path;
    QByteArray original;
};

// --- Byte rules -------------------------------------------------------------

struct WriteCase {
    std::int32_t value;
    int stored;  // -1: the file stays untouched
};

class WriteValue : public StateFileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteValue, StoresTheLowByteOrSkipsValuesAbove255)
{
    const WriteCase c = GetParam();
    const std::int32_t offset = 6609;  // lives
    WriteFileByte(offset, path, c.value);

    QByteArray expected = original;
    if (c.stored >= 0)
        expected[offset] = static_cast<char>(c.stored);
    EXPECT_EQ(StateFile::Read(path), expected);
    EXPECT_EQ(ReadFileByte(offset, path), c.stored >= 0 ? c.stored : static_cast<unsigned char>(original[offset]));
}

INSTANTIATE_TEST_SUITE_P(Values, WriteValue,
                         ::testing::Values(WriteCase{0, 0}, WriteCase{1, 1}, WriteCase{200, 200},
                                           WriteCase{255, 255}, WriteCase{256, -1}, WriteCase{300, -1},
                                           WriteCase{INT_MAX, -1}, WriteCase{-1, 255}, WriteCase{-9, 247},
                                           WriteCase{-56, 200}, WriteCase{-256, 0}, WriteCase{-257, 255},
                                           WriteCase{INT_MIN, 0}));

TEST_F(StateFileTest, ReadsBytesWithoutSign)
{
    // The header is where the synthetic file is known byte by byte.
    EXPECT_EQ(ReadFileByte(0, path), 'Z');
    EXPECT_EQ(ReadFileByte(26, path), 0x1A);
    EXPECT_EQ(ReadFileByte(27, path), 0x8F);
    EXPECT_EQ(ReadFileByte(StateFile::Size - 1, path), static_cast<unsigned char>(original.back()));

    for (int value : {0, 127, 128, 200, 255}) {
        WriteFileByte(11073, path, value);
        EXPECT_EQ(ReadFileByte(11073, path), value);
    }
}

TEST_F(StateFileTest, ValueAbove255NeverOpensTheFile)
{
    // A missing file raises nothing and is not created when the value is
    // skipped anyway.
    const QString missing = dir.filePath("missing.zst");
    EXPECT_NO_THROW(WriteFileByte(0, missing, 256));
    EXPECT_NO_THROW(WriteFileByte(0, missing, INT_MAX));
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(StateFileTest, WritePastTheEndLengthensTheFileToEndWithThatByte)
{
    const std::int32_t offset = StateFile::Size + 10;
    WriteFileByte(offset, path, 7);

    const QByteArray content = StateFile::Read(path);
    ASSERT_EQ(content.size(), offset + 1);
    EXPECT_EQ(content.left(StateFile::Size), original);
    EXPECT_EQ(content.mid(StateFile::Size, 10), QByteArray(10, '\0'));
    EXPECT_EQ(content.back(), 7);
    EXPECT_EQ(ReadFileByte(offset, path), 7);
}

TEST_F(StateFileTest, WritingTheLastByteKeepsTheLength)
{
    WriteFileByte(StateFile::Size - 1, path, 0x55);
    const QByteArray content = StateFile::Read(path);
    EXPECT_EQ(content.size(), StateFile::Size);
    EXPECT_EQ(content.back(), 0x55);
}

// Many writes at random offsets, neighbours included, with random values:
// after each batch the file is exactly the model, so no write touched any
// other byte or the length.
TEST_F(StateFileTest, RandomWritesChangeOnlyTheirByte)
{
    const std::uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> anyOffset(0, StateFile::Size - 1);
    std::uniform_int_distribution<std::int32_t> anyValue(-600, 600);
    std::uniform_int_distribution<int> step(-1, 1);

    QByteArray model = original;
    std::int32_t offset = anyOffset(random);
    for (int batch = 0; batch < 20; ++batch) {
        for (int i = 0; i < 50; ++i) {
            // Half the time stay next to the previous write.
            offset = (i % 2 == 0) ? anyOffset(random) : std::clamp(offset + step(random), 0, StateFile::Size - 1);
            const std::int32_t value = anyValue(random);
            WriteFileByte(offset, path, value);
            if (value <= 255)
                model[offset] = static_cast<char>(value & 0xFF);
        }
        ASSERT_EQ(StateFile::Read(path), model) << "after batch " << batch;
    }
}

TEST(FileNames, GreekBlanksAndQuotesAreJustPathCharacters)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Τα έγγραφά μου 'παιχνίδια' \"SMW\""));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& name : {QStringLiteral("Σώσιμο 1.zst"), QStringLiteral("  two  blanks .zs1"),
                               QStringLiteral("it's \"quoted\"; $(echo x) *.zst"), QStringLiteral("-n.zst")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = folder + u'/' + name;
        StateFile::Write(path, QByteArray(16, '\x01'));
        WriteFileByte(3, path, 9);
        EXPECT_EQ(ReadFileByte(3, path), 9);
        EXPECT_EQ(StateFile::Read(path), QByteArray(3, '\x01') + '\x09' + QByteArray(12, '\x01'));

        // The message carries the name as given, in UTF-8.
        ASSERT_TRUE(QFile::remove(path));
        try {
            ReadFileByte(0, path);
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), OpenMessage(path));
        }
        EXPECT_FALSE(QFile::exists(path));
    }
}

// --- Faults -----------------------------------------------------------------

struct Fault {
    const char* name;
    // Prepares the fault in the test's directory; returns the name to use and
    // may keep a descriptor open in *holder.
    std::function<QString(const QTemporaryDir&, const QString& stateFile, int* holder)> setUp;
    bool write;
    std::int32_t offset;
    // Expected what(); empty means "Cannot open file <name>".
    std::string message;
};

void PrintTo(const Fault& fault, std::ostream* out)
{
    *out << fault.name;
}

// A state file and, possibly, a descriptor of another opener on it.
class HeldFileTest : public StateFileTest {
protected:
    void TearDown() override
    {
        if (holder >= 0)
            ::close(holder);
    }
    int holder = -1;
};

class Faults : public HeldFileTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(Faults, RaiseTheirMessageAndLeaveNoDescriptorOpen)
{
    const Fault& fault = GetParam();
    const QString target = fault.setUp(dir, path, &holder);
    std::string expected = fault.message.empty() ? OpenMessage(target) : fault.message;
    expected.resize(std::strlen(expected.c_str()));  // what() is a C string: it ends at a NUL
    const QByteArray before = QFile::exists(path) ? StateFile::Read(path) : QByteArray();
    const bool existed = QFileInfo::exists(target);
    const std::size_t descriptors = OpenDescriptors();

    try {
        if (fault.write)
            WriteFileByte(fault.offset, target, 1);
        else
            ReadFileByte(fault.offset, target);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }

    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(QFileInfo::exists(target), existed) << "the file was created";
    if (!before.isEmpty()) {
        EXPECT_EQ(StateFile::Read(path), before) << "the file changed";
    }
}

QString Removed(const QTemporaryDir&, const QString& stateFile, int*)
{
    QFile::remove(stateFile);
    return stateFile;
}

QString Directory(const QTemporaryDir& dir, const QString&, int*)
{
    const QString folder = dir.filePath("folder.zst");
    QDir().mkpath(folder);
    return folder;
}

// Another opener holds the exclusive lock for as long as the test runs.
QString LockedByAnother(const QTemporaryDir&, const QString& stateFile, int* holder)
{
    *holder = ::open(QFile::encodeName(stateFile).constData(), O_RDWR | O_CLOEXEC);
    if (*holder < 0 || ::flock(*holder, LOCK_EX | LOCK_NB) != 0)
        throw std::runtime_error("cannot lock the test file");
    return stateFile;
}

// Even a shared lock of another opener keeps the file from us.
QString SharedByAnother(const QTemporaryDir&, const QString& stateFile, int* holder)
{
    *holder = ::open(QFile::encodeName(stateFile).constData(), O_RDONLY | O_CLOEXEC);
    if (*holder < 0 || ::flock(*holder, LOCK_SH | LOCK_NB) != 0)
        throw std::runtime_error("cannot lock the test file");
    return stateFile;
}

QString Same(const QTemporaryDir&, const QString& stateFile, int*)
{
    return stateFile;
}

QString DevFull(const QTemporaryDir&, const QString&, int*)
{
    return QStringLiteral("/dev/full");
}

QString Empty(const QTemporaryDir&, const QString&, int*)
{
    return QString();
}

// A NUL inside the name must not cut it down to the state file's own name.
QString EmbeddedNul(const QTemporaryDir&, const QString& stateFile, int*)
{
    return stateFile + QChar(u'\0') + QStringLiteral(".bak");
}

INSTANTIATE_TEST_SUITE_P(
    Files, Faults,
    ::testing::Values(
        Fault{"RemovedFileRead", Removed, false, 0, {}},
        Fault{"RemovedFileWrite", Removed, true, 0, {}},
        Fault{"DirectoryRead", Directory, false, 0, {}},
        Fault{"DirectoryWrite", Directory, true, 0, {}},
        Fault{"LockedRead", LockedByAnother, false, 0, {}},
        Fault{"LockedWrite", LockedByAnother, true, 6609, {}},
        Fault{"SharedLockWrite", SharedByAnother, true, 6609, {}},
        Fault{"EmptyNameRead", Empty, false, 0, {}},
        Fault{"EmptyNameWrite", Empty, true, 0, {}},
        Fault{"EmbeddedNulRead", EmbeddedNul, false, 0, {}},
        Fault{"EmbeddedNulWrite", EmbeddedNul, true, 0, {}},
        Fault{"DiskFullWrite", DevFull, true, 0, "Stream write error"},
        Fault{"ReadAtTheEnd", Same, false, StateFile::Size, "Stream read error"},
        Fault{"ReadFarPastTheEnd", Same, false, INT_MAX, "Stream read error"},
        Fault{"ReadNegativeOffset", Same, false, -1, "Stream read error"},
        Fault{"WriteNegativeOffset", Same, true, -1, "Stream write error"}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

TEST_F(HeldFileTest, LockIsHeldOnlyDuringTheCall)
{
    // Once the other opener lets go, the routines get the file again.
    LockedByAnother(dir, path, &holder);
    EXPECT_THROW(ReadFileByte(0, path), EFOpenError);
    ASSERT_EQ(::flock(holder, LOCK_UN), 0);
    WriteFileByte(6610, path, 42);
    EXPECT_EQ(ReadFileByte(6610, path), 42);
    // ...and our calls left no lock behind.
    EXPECT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
}

// Runs body in a child process that has given up root, so that file
// permissions apply to it. Returns the child's exit status, or -1 when the
// privileges cannot be dropped here.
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

// 0 when call raises EFOpenError with the expected message.
int ExpectOpenError(const std::function<void()>& call, const std::string& message)
{
    try {
        call();
        return 2;
    } catch (const EFOpenError& e) {
        return e.what() == message ? 0 : 3;
    } catch (...) {
        return 4;
    }
}

TEST_F(StateFileTest, ReadOnlyFileCanBeReadButNotWritten)
{
    // Read-only for its owner. Root ignores permission bits, so when the
    // tests run as root the calls are made by a child that owns the file as
    // an ordinary user.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                          QFile::ExeGroup | QFile::ExeOther));
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    const auto body = [this] {
        if (ReadFileByte(27, path) != 0x8F)
            return 5;
        return ExpectOpenError([this] { WriteFileByte(6609, path, 99); }, OpenMessage(path));
    };
    const int status = asRoot ? RunUnprivileged(body) : body();
    if (status == -1)
        GTEST_SKIP() << "cannot drop root privileges here";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(StateFile::Read(path), original);
}

TEST_F(StateFileTest, NoPermissionFailsToOpen)
{
    // A file of another user that grants nothing to others.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ExeGroup | QFile::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    const auto body = [this] {
        if (int status = ExpectOpenError([this] { ReadFileByte(0, path); }, OpenMessage(path)))
            return status;
        return ExpectOpenError([this] { WriteFileByte(0, path, 1); }, OpenMessage(path));
    };
    const int status = ::geteuid() == 0 ? RunUnprivileged(body) : -1;
    if (status == -1)
        GTEST_SKIP() << "needs a second user: runs only as root, which can become nobody";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(StateFile::Read(path), original);
}

}  // namespace
