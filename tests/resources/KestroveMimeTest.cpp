// The MIME types of the state files, against the real shared MIME-info
// database: the MIME package is installed into a fresh prefix with
// cmake --install, beside the freedesktop.org types of Debian's
// shared-mime-info, Debian's update-mime-database builds one database of
// both there, as it does in /usr/share/mime when the package is installed,
// and Qt's QMimeDatabase types each file in a process of its own
// (mime_type_of) that reads that database.
#include "tests/support/FormatBuilders.h"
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
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string StateType = "application/x-zsnes-savestate";
const std::string Snes9xType = "application/x-snes9x-savestate";
const std::string RetroArchType = "application/x-retroarch-savestate";
const std::string MednafenType = "application/x-mednafen-savestate";
const std::string MednafenGzipType = "application/x-mednafen-compressed-savestate";
const std::string BsnesType = "application/x-bsnes-savestate";
const std::string BsnesArchiveType = "application/x-bsnes-savestate-archive";
const std::string AresType = "application/x-ares-savestate";
const std::string MesenType = "application/x-mesen-savestate";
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

        const ProcessResult install =
            RunProgram(QStringLiteral(KESTROVE_CMAKE),
                       {QStringLiteral("--install"), QStringLiteral(KESTROVE_BUILD_DIR), QStringLiteral("--prefix"),
                        prefix_->path(), QStringLiteral("--component"), QStringLiteral("kestrove_mime")},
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
        update_ =
            RunProgram(QStringLiteral("update-mime-database"), {share + QStringLiteral("/mime")}, updateEnvironment);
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

    // The type names of many files, from one process, in their order.
    static std::vector<std::string> TypeNamesOf(const std::vector<std::filesystem::path>& files)
    {
        QStringList arguments;
        for (const auto& file : files)
            arguments << QString::fromStdString(file.string());
        QProcessEnvironment environment = environment_;
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        const ProcessResult run = RunProgram(QStringLiteral(KESTROVE_MIME_TYPE_OF), arguments, environment);
        EXPECT_TRUE(run.ok) << run.err;
        std::vector<std::string> names;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            names.push_back(line.substr(0, line.find('\t')));
        return names;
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
    // The compressed and archived states are their container's kind too,
    // as a compressed tar archive is a gzip file.
    QFile subclasses(prefix_->filePath(QStringLiteral("share/mime/subclasses")));
    ASSERT_TRUE(subclasses.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(subclasses.readAll()).split(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("application/x-mednafen-compressed-savestate application/gzip")));
    EXPECT_TRUE(lines.contains(QStringLiteral("application/x-bsnes-savestate-archive application/zip")));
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
    const ProcessResult compress = RunProgram(QStringLiteral(KESTROVE_ZSTD),
                                              {QStringLiteral("-q"), QString::fromStdString(state.path().string()),
                                               QStringLiteral("-o"), QString::fromStdString(archive.string())},
                                              environment_);
    ASSERT_TRUE(compress.ok) << compress.err;
    ASSERT_EQ(StateFile::Read(archive).substr(0, 4), std::string("\x28\xB5\x2F\xFD"));

    EXPECT_EQ(TypeNameOf(archive), "application/zstd");
#endif
}

// The kinds of content the table below gives its files.
enum class Content {
    Zsnes,  // a ZSNES state
    Snes9xGzip,  // a Snes9x state as Snes9x saves it, gzip-compressed
    Snes9xPlain,  // the same uncompressed (version 12)
    Snes9xPlainV11,  // an uncompressed state of an older Snes9x
    RetroArchPlain,  // RASTATE around a Snes9x core's state
    RetroArchRzip,  // the same RZIP-compressed, RetroArch's default
    MercuryBare,  // a bsnes-mercury core state without RASTATE (RetroArch before 1.9)
    MednafenGzip,  // a snes_faust state as Mednafen saves it, gzip-compressed
    MednafenPlain,  // the same uncompressed
    MednafenSnesPlain,  // an uncompressed state of Mednafen's snes core
    BsnesBst,  // a bsnes .bst: signature, RLE-coded state, no preview
    BsnesBsz,  // a bsnes .bsz: a ZIP of two .bst entries
    Ares125,  // an ares state of version "125" (ares 126)
    AresLater,  // an ares state of version "v146"
    MesenPacked,  // a Mesen 2 state of format 4, its body packed
    MesenFormat3,  // a Mesen 2 state of format 3, its body plain
    GzipArchive,  // a gzip file of some text
    SevenZipVolume,  // the first volume of a split 7-Zip archive
    NoMark,  // binary bytes that no type recognises
    WarpScript,  // WarpScript source text
};

std::string AsString(const FormatBuilders::Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The first volume of a 7-Zip archive split into parts: the signature
// header (signature, version 0.4, the start header's CRC, where the header
// at the end of the archive lies, its size and CRC), then packed data.
std::string SevenZipVolume()
{
    std::string volume("7z\xBC\xAF\x27\x1C\x00\x04", 8);
    std::string startHeader;
    auto put = [&startHeader](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            startHeader.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(3'000'000, 8);  // the end header lies in a later volume
    put(120, 8);
    put(0x5A17C0DE, 4);
    const std::uint32_t crc =
        crc32(0, reinterpret_cast<const Bytef*>(startHeader.data()), static_cast<uInt>(startHeader.size()));
    for (int i = 0; i < 4; ++i)
        volume.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
    volume += startHeader;
    volume += AsString(FormatBuilders::Filler(4096, 7));
    return volume;
}

std::string ContentOf(Content content)
{
    using namespace FormatBuilders;
    const Bytes ram = TestRam();
    switch (content) {
    case Content::Zsnes:
        return StateFile::Content();
    case Content::Snes9xGzip:
        return AsString(Snes9xFile(ram, 12, true));
    case Content::Snes9xPlain:
        return AsString(Snes9xFile(ram, 12, false));
    case Content::Snes9xPlainV11:
        return AsString(Snes9xFile(ram, 11, false));
    case Content::RetroArchPlain:
        return AsString(RetroArchFile(Snes9xStream(ram), false));
    case Content::RetroArchRzip:
        return AsString(RetroArchFile(Snes9xStream(ram), true));
    case Content::MercuryBare:
        return AsString(MercuryState(MercuryProfile::Balanced, 2048, ram));
    case Content::MednafenGzip:
        return AsString(MednafenFaustFile(ram, true));
    case Content::MednafenPlain:
        return AsString(MednafenFaustFile(ram, false));
    case Content::MednafenSnesPlain:
        return AsString(MednafenSnesFile(ram, false));
    case Content::BsnesBst:
        return AsString(Bst(BsnesState(ram), {}));
    case Content::BsnesBsz:
        return AsString(ZipArchive(
            {{"Quick/Slot 1.bst", Bst(BsnesState(ram), {})}, {"Quick/Slot 2.bst", Bst(BsnesState(ram), {})}}));
    case Content::Ares125:
        return AsString(AresState(ram, "125"));
    case Content::AresLater:
        return AsString(AresState(ram, "v146"));
    case Content::MesenPacked:
        return AsString(MesenState(ram, 4, true));
    case Content::MesenFormat3:
        return AsString(MesenState(ram, 3, false));
    case Content::GzipArchive: {
        const std::string text = "Notes on the second castle.\n";
        return AsString(Gzip(Bytes(text.begin(), text.end())));
    }
    case Content::SevenZipVolume:
        return SevenZipVolume();
    case Content::NoMark:
        return AsString(Filler(4096, 3));
    case Content::WarpScript:
        return "// sums two numbers\n1 2 +\n'sum' STORE\n";
    }
    return {};
}

struct TypeCase {
    const char* name;
    Content content;
    std::string type;
};

// The game's MD5 hash, as Mednafen puts it into the names of new states.
#define GAME_HASH "0f1e2d3c4b5a69788796a5b4c3d2e1f0"

// Every emulator's states, by content under any name and by the names that
// only states carry; and the files that share those names and stay what
// they are.
const TypeCase TypeCases[] = {
    // The content decides, whatever the name.
    {"a.bin", Content::Zsnes, StateType},
    {"a.bin", Content::Snes9xPlain, Snes9xType},
    {"b.bin", Content::Snes9xPlainV11, Snes9xType},
    {"c.bin", Content::RetroArchPlain, RetroArchType},
    {"d.bin", Content::RetroArchRzip, RetroArchType},
    {"e.bin", Content::MednafenPlain, MednafenType},
    {"f.bin", Content::MednafenSnesPlain, MednafenType},
    // ... also under the slot names not claimed by name.
    {"Super Mario World (USA).000", Content::Snes9xPlain, Snes9xType},
    {"smw.999", Content::Snes9xPlain, Snes9xType},
    {"smw.mc0", Content::MednafenPlain, MednafenType},
    {"smw.mca", Content::MednafenPlain, MednafenType},
    {"smw.state", Content::RetroArchRzip, RetroArchType},
    // The names alone, for states whose content (gzip) does not tell.
    {"smw.frz", Content::Snes9xGzip, Snes9xType},
    {"smw.oops", Content::Snes9xGzip, Snes9xType},
    {"SMW.FRZ", Content::Snes9xGzip, Snes9xType},
    {"Super Mario World (USA)." GAME_HASH ".mc0", Content::MednafenGzip, MednafenGzipType},
    {"smw." GAME_HASH ".mc2", Content::MednafenGzip, MednafenGzipType},
    {"smw." GAME_HASH ".mc9", Content::MednafenGzip, MednafenGzipType},
    {"smw." GAME_HASH ".mca", Content::MednafenGzip, MednafenGzipType},
    {"smw." GAME_HASH ".mc3", Content::MednafenPlain, MednafenType},
    // *.mc2 is shared with WarpScript source: a gzip file or Mednafen's
    // mark makes it a state, text stays WarpScript.
    {"g.mc2", Content::MednafenGzip, MednafenGzipType},
    {"h.mc2", Content::MednafenPlain, MednafenType},
    {"sum.mc2", Content::WarpScript, "text/vnd.senx.warpscript"},
    // RetroArch's slots, the state it saves on quitting, and its state
    // files from before 1.9 (a core's state without RASTATE).
    {"smw.state1", Content::NoMark, RetroArchType},
    {"smw.state9", Content::NoMark, RetroArchType},
    {"smw.state10", Content::NoMark, RetroArchType},
    {"smw.state999", Content::NoMark, RetroArchType},
    {"smw.state.auto", Content::NoMark, RetroArchType},
    {"old.state", Content::MercuryBare, RetroArchType},
    {"old.state2", Content::Snes9xPlain, RetroArchType},
    // Snes9x's state before the last load (Qt, GTK), gzip-compressed.
    {"smw.undo", Content::Snes9xGzip, Snes9xType},
    // bsnes: a .bst by its signature or name (higan's states share the
    // name); a .bsz by its name only, a ZIP file under any other.
    {"Slot 1.bst", Content::BsnesBst, BsnesType},
    {"a.bin", Content::BsnesBst, BsnesType},
    {"Slot 2.bst", Content::NoMark, BsnesType},
    {"smw.bsz", Content::BsnesBsz, BsnesArchiveType},
    {"SMW.BSZ", Content::BsnesBsz, BsnesArchiveType},
    {"smw.zip", Content::BsnesBsz, "application/zip"},
    {"states.bin", Content::BsnesBsz, "application/zip"},
    // ares: its slots and undo states by name, any state by content.
    {"smw.bs1", Content::Ares125, AresType},
    {"smw.bs9", Content::AresLater, AresType},
    {"smw.bs5", Content::NoMark, AresType},
    {"smw.bsu", Content::AresLater, AresType},
    {"smw.blu", Content::AresLater, AresType},
    {"b.bin", Content::Ares125, AresType},
    {"c.bin", Content::AresLater, AresType},
    // "BST1" alone is not ares': bsnes-mercury's core state starts so too.
    {"core.bin", Content::MercuryBare, "application/octet-stream"},
    // Mesen 2: by name, or by its mark and file format.
    {"smw_1.mss", Content::MesenPacked, MesenType},
    {"smw_11.mss", Content::NoMark, MesenType},
    {"d.bin", Content::MesenPacked, MesenType},
    {"e.bin", Content::MesenFormat3, MesenType},
    // Files of other kinds under those names stay what they are, and so
    // does a compressed state under a name that other files share.
    {"notes.000", Content::GzipArchive, "application/gzip"},
    {"notes.001", Content::GzipArchive, "application/gzip"},
    {"notes.mc0", Content::GzipArchive, "application/gzip"},
    {"notes.mca", Content::GzipArchive, "application/gzip"},
    {"smw.000", Content::Snes9xGzip, "application/gzip"},
    {"smw.mc1", Content::MednafenGzip, "application/gzip"},
    {"smw.0f1e2d3c4b5a69788796a5b4c3d2e1f.mc0", Content::MednafenGzip, "application/gzip"},
    {"archive.001", Content::SevenZipVolume, "application/x-7z-compressed"},
    {"archive.7z.001", Content::SevenZipVolume, "application/x-7z-compressed"},
};

TEST_F(KestroveMimeTest, EveryFormatByContentAndByName)
{
    const StateFile state;
    std::vector<std::filesystem::path> files;
    for (const TypeCase& row : TypeCases) {
        const std::filesystem::path folder = state.folder() / std::to_string(files.size());
        std::filesystem::create_directory(folder);
        files.push_back(folder / row.name);
        StateFile::Write(files.back(), ContentOf(row.content));
    }

    const std::vector<std::string> types = TypeNamesOf(files);
    ASSERT_EQ(types.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(types[i], TypeCases[i].type) << TypeCases[i].name << " (row " << i << ")";
}

struct CommentCase {
    const char* name;
    Content content;
    std::string type;
    const char* english;
    const char* greek;
};

const CommentCase CommentCases[] = {
    {"a.zs1", Content::Zsnes, StateType, "ZSNES save state", "Αποθηκευμένο παιχνίδι του ZSNES"},
    {"a.000", Content::Snes9xPlain, Snes9xType, "Snes9x save state", "Αποθηκευμένο παιχνίδι του Snes9x"},
    {"a.state", Content::RetroArchRzip, RetroArchType, "RetroArch save state", "Αποθηκευμένο παιχνίδι του RetroArch"},
    {"a.mc0", Content::MednafenPlain, MednafenType, "Mednafen save state", "Αποθηκευμένο παιχνίδι του Mednafen"},
    {"a." GAME_HASH ".mc0", Content::MednafenGzip, MednafenGzipType, "Mednafen save state (compressed)",
     "Αποθηκευμένο παιχνίδι του Mednafen (συμπιεσμένο)"},
    {"a.bst", Content::BsnesBst, BsnesType, "bsnes save state", "Αποθηκευμένο παιχνίδι του bsnes"},
    {"a.bsz", Content::BsnesBsz, BsnesArchiveType, "bsnes save states", "Αποθηκευμένα παιχνίδια του bsnes"},
    {"a.bs1", Content::Ares125, AresType, "ares save state", "Αποθηκευμένο παιχνίδι του ares"},
    {"a_1.mss", Content::MesenPacked, MesenType, "Mesen save state", "Αποθηκευμένο παιχνίδι του Mesen"},
};

TEST_F(KestroveMimeTest, CommentInEnglishAndGreek)
{
    const StateFile state;
    for (const CommentCase& row : CommentCases) {
        const std::filesystem::path file = state.folder() / row.name;
        StateFile::Write(file, ContentOf(row.content));
        EXPECT_EQ(TypeOf(file, "en_GB.UTF-8"), row.type + "\t" + row.english);
        EXPECT_EQ(TypeOf(file, "el_GR.UTF-8"), row.type + "\t" + row.greek);
    }
}

}  // namespace
