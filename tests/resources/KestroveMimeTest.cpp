// The MIME type of the state files, against the real shared MIME-info
// database: the MIME package is installed into a fresh prefix with
// cmake --install, beside the freedesktop.org types of Debian's
// shared-mime-info, Debian's update-mime-database builds one database of
// both there, as it does in /usr/share/mime when the package is installed,
// and Qt's QMimeDatabase types each file in a process of its own
// (mime_type_of) that reads that database.
#include "tests/support/StateFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

const std::string StateType = "application/x-zsnes-savestate";
// The common types as Debian's shared-mime-info installs them.
const char FreedesktopTypes[] = "/usr/share/mime/packages/freedesktop.org.xml";

struct ProcessResult {
    bool ok = false;
    std::string out;
    std::string err;
};

ProcessResult RunProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProcessResult run;
    if (!process.waitForFinished(120000)) {
        run.err = "did not finish: " + process.errorString().toStdString();
        return run;
    }
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

class KestroveMimeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefix_ = std::make_unique<QTemporaryDir>();
        const QString share = prefix_->filePath(QStringLiteral("share"));
        // The user's own database stays out: an empty folder stands in for it.
        QDir(prefix_->path()).mkpath(QStringLiteral("home"));
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("XDG_DATA_HOME"), prefix_->filePath(QStringLiteral("home")));
        environment_.insert(QStringLiteral("XDG_DATA_DIRS"), share);

        const ProcessResult install = RunProgram(QStringLiteral(KESTROVE_CMAKE),
                                       {QStringLiteral("--install"), QStringLiteral(KESTROVE_BUILD_DIR),
                                        QStringLiteral("--prefix"), prefix_->path(),
                                        QStringLiteral("--component"), QStringLiteral("kestrove_mime")},
                                       environment_);
        if (!install.ok) {
            setUpError_ = "cmake --install failed:\n" + install.out + install.err;
            return;
        }
        // The common types, Zstandard's among them, in the same database.
        if (!QFile::copy(QString::fromLatin1(FreedesktopTypes),
                         share + QStringLiteral("/mime/packages/freedesktop.org.xml"))) {
            setUpError_ = std::string("cannot copy ") + FreedesktopTypes;
            return;
        }
        // A database thrown away after the test: no need to wait for every
        // file of it to reach the disk.
        QProcessEnvironment updateEnvironment = environment_;
        updateEnvironment.insert(QStringLiteral("PKGSYSTEM_ENABLE_FSYNC"), QStringLiteral("0"));
        update_ = RunProgram(QStringLiteral("update-mime-database"), {share + QStringLiteral("/mime")},
                             updateEnvironment);
        if (!update_.ok)
            setUpError_ = "update-mime-database failed:\n" + update_.err;
    }

    static void TearDownTestSuite() { prefix_.reset(); }

    void SetUp() override { ASSERT_EQ(setUpError_, ""); }

    // "type<TAB>comment" of one file, from a fresh process; the comment in
    // the language of the given locale.
    static std::string TypeOf(const std::filesystem::path& file, const char* locale = "C.UTF-8")
    {
        QProcessEnvironment environment = environment_;
        environment.remove(QStringLiteral("LANGUAGE"));
        environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
        const ProcessResult run =
            RunProgram(QStringLiteral(KESTROVE_MIME_TYPE_OF), {QString::fromStdString(file.string())}, environment);
        EXPECT_TRUE(run.ok) << run.err;
        std::string line = run.out;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }

    static std::string TypeNameOf(const std::filesystem::path& file)
    {
        const std::string line = TypeOf(file);
        return line.substr(0, line.find('\t'));
    }

    static inline std::unique_ptr<QTemporaryDir> prefix_;
    static inline QProcessEnvironment environment_;
    static inline ProcessResult update_;
    static inline std::string setUpError_;
};

// update-mime-database reports a fault in a package on its standard output,
// and still succeeds; otherwise it prints nothing.
TEST_F(KestroveMimeTest, DatabaseBuildsWithoutComplaints)
{
    EXPECT_EQ(update_.out, "");
    EXPECT_EQ(update_.err, "");
    EXPECT_TRUE(std::filesystem::is_regular_file(
        prefix_->filePath(QStringLiteral("share/mime/packages/org.example.Kestrove.xml")).toStdString()));
}

// A state under the names ZSNES gives its slots, and under a name no type
// claims, where the magic alone finds it.
TEST_F(KestroveMimeTest, StateFileIsOursByNameOrByContent)
{
    const StateFile state({}, "a.zst");
    for (const char* name : {"a.zs3", "a.bin"})
        StateFile::Write(state.folder() / name, state.original());

    for (const char* name : {"a.zst", "a.zs3", "a.bin"})
        EXPECT_EQ(TypeNameOf(state.folder() / name), StateType) << name;
}

// The slot names alone, in either letter case, make a file ours, also one
// that does not start like a state (one ZSNES is still writing, say).
TEST_F(KestroveMimeTest, SlotNamesAreOursWithoutTheMagic)
{
    const StateFile state({}, "a.zst");
    const std::string noMagic(64, '\0');
    for (const char* name : {"b.zs1", "b.zs5", "b.zs9", "B.ZS7"}) {
        StateFile::Write(state.folder() / name, noMagic);
        EXPECT_EQ(TypeNameOf(state.folder() / name), StateType) << name;
    }
}

// *.zst is Zstandard's extension too: the content decides between the two.
TEST_F(KestroveMimeTest, ZstandardArchiveNamedZstStaysZstandard)
{
#ifndef KESTROVE_ZSTD
    GTEST_SKIP() << "the zstd command is missing (package zstd)";
#else
    // A real archive, with a state inside so that only the frame magic tells.
    StateFile state({}, "state.bin");
    const std::filesystem::path archive = state.folder() / "a.zst";
    const ProcessResult compress = RunProgram(
        QStringLiteral(KESTROVE_ZSTD),
        {QStringLiteral("-q"), QString::fromStdString(state.path().string()), QStringLiteral("-o"),
         QString::fromStdString(archive.string())},
        environment_);
    ASSERT_TRUE(compress.ok) << compress.err;
    ASSERT_EQ(StateFile::Read(archive).substr(0, 4), std::string("\x28\xB5\x2F\xFD"));

    EXPECT_EQ(TypeNameOf(archive), "application/zstd");
#endif
}

TEST_F(KestroveMimeTest, CommentInEnglishAndGreek)
{
    const StateFile state({}, "a.zs1");
    EXPECT_EQ(TypeOf(state.path(), "en_GB.UTF-8"), StateType + "\tZSNES save state");
    EXPECT_EQ(TypeOf(state.path(), "el_GR.UTF-8"), StateType + "\tΑποθηκευμένο παιχνίδι του ZSNES");
}

} // namespace
