// What a player sees of the open state: which state it is, a note after a
// save, the backup before the first write and the restore, the question
// before closing with unsaved edits, the file changed on disk, and where
// the Open dialog starts.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "state/Backups.h"
#include "editor/EditorWindow.h"
#include "editor/InstanceSlot.h"
#include "editor/StateFolders.h"
#include "editor/StateLabel.h"
#include "platform/FlatComboBox.h"
#include "platform/MessageBoxes.h"
#include "platform/OpenDialog.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/FormatBuilders.h"
#include "tests/support/GameLike.h"
#include "tests/support/StateFile.h"

namespace fs = std::filesystem;
using FormatBuilders::Bytes;

namespace {

// A byte offset into a ZSNES file. It serves both as a key for ValidFields and as an index into
// the content, so a test can change one field by writing one byte.
constexpr int Lives = Samples::ZsnesOffset::Lives;
// 32 hexadecimal digits, which DescribeState takes for the hash in a Mednafen file name. The four
// digits of "smw.0123.mc9" below are too few and give no game line.
const char Hash[] = "0123456789abcdef0123456789abcdef";

// Waits, running the event loop, until the condition holds (at most 5 s:
// what the watcher reports comes in milliseconds).
template <class Condition> bool Eventually(Condition condition)
{
    // Without a running event loop the watcher's signals would not be delivered, so a plain sleep
    // could not stand in for this. The result is false when the time runs out before the condition
    // holds.
    return QTest::qWaitFor(condition);
}

// The states' content is compared as strings, which is what StateFile reads and writes. Copying
// from begin to end keeps zero bytes, where a conversion through a C string would stop at the
// first one.
std::string Text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Every file below folder, relative to it, sorted.
QStringList FilesBelow(const QString& folder)
{
    // A folder that does not exist gives an empty list, and the tests use that to check that no
    // backup was made yet.
    QStringList result;
    const QDir root(folder);
    // Without NoDotAndDotDot the recursion would enter "." again and again. Sorting by name puts
    // the dated copies in order of time, and before path.txt, since digits sort before letters;
    // the tests pick entries by position on that ground.
    for (const QFileInfo& entry : root.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.isDir())
            for (const QString& file : FilesBelow(entry.filePath()))
                result << entry.fileName() + QLatin1Char('/') + file;
        else
            result << entry.fileName();
    }
    return result;
}

// ---------------------------------------------------------------------------
// The state's description from its name, for every emulator and slot.

struct NameCase {
    SaveState::Emulator emulator;
    QString fileName;
    // The expected text, one line for each thing known: the file name, then the emulator with its
    // slot, then the game. What the name or the state does not tell is left out, not shown empty.
    QString lines;
    // The ROM's name the state records (Snes9x).
    QString romName = {};
};

// Needs no window: DescribeState works from the emulator, the file name and the recorded ROM name,
// and StateLines lays its result out as text.
TEST(StateLabel, DescribesEmulatorSlotAndGame)
{
    using SaveState::Emulator;
    const QString hash = QString::fromLatin1(Hash);
    // The rows pin the edges of each naming scheme. Case does not matter (".ZS9" is slot 9),
    // leading zeros go (".003" is slot 3), and Mesen's 11 is the automatic save while 10 is still
    // a slot. A recorded ROM path loses its folders, with either kind of slash, and its last
    // extension only, so "Mario.World.sfc" gives "Mario.World". For Mednafen the file name gives
    // the game, and "other.sfc" is ignored.
    const NameCase cases[] = {
        {Emulator::Zsnes, "smw.zst", "smw.zst\nZSNES, θέση 0"},
        {Emulator::Zsnes, "smw.zs3", "smw.zs3\nZSNES, θέση 3"},
        {Emulator::Zsnes, "SMW.ZS9", "SMW.ZS9\nZSNES, θέση 9"},
        {Emulator::Zsnes, "mario.bin", "mario.bin\nZSNES"},
        {Emulator::Snes9x, "smw.000", "smw.000\nSnes9x, θέση 0"},
        {Emulator::Snes9x, "smw.003", "smw.003\nSnes9x, θέση 3"},
        {Emulator::Snes9x, "smw.123", "smw.123\nSnes9x, θέση 123"},
        {Emulator::Snes9x, "smw.oops", "smw.oops\nSnes9x, πριν από την τελευταία φόρτωση"},
        {Emulator::Snes9x, "smw.frz", "smw.frz\nSnes9x"},
        {Emulator::RetroArch, "smw.state", "smw.state\nRetroArch, θέση 0"},
        {Emulator::RetroArch, "smw.state1", "smw.state1\nRetroArch, θέση 1"},
        {Emulator::RetroArch, "smw.STATE12", "smw.STATE12\nRetroArch, θέση 12"},
        {Emulator::RetroArch, "smw.state.auto", "smw.state.auto\nRetroArch, αυτόματη αποθήκευση"},
        {Emulator::RetroArch, "smw.state1.bak", "smw.state1.bak\nRetroArch"},
        {Emulator::Mednafen, "smw." + hash + ".mc3", "smw." + hash + ".mc3\nMednafen, θέση 3\nΠαιχνίδι: smw"},
        {Emulator::Mednafen, "Super Mario World (USA)." + hash + ".mca",
         "Super Mario World (USA)." + hash + ".mca\nMednafen, αυτόματη αποθήκευση\nΠαιχνίδι: Super Mario World (USA)"},
        {Emulator::Mednafen, "smw.mc0", "smw.mc0\nMednafen, θέση 0"},
        {Emulator::Mednafen, "smw.0123.mc9", "smw.0123.mc9\nMednafen, θέση 9"},
        {Emulator::Bsnes, "Slot 4.bst", "Slot 4.bst\nbsnes, θέση 4"},
        {Emulator::Bsnes, "smw.bsz", "smw.bsz\nbsnes"},
        {Emulator::Higan, "Slot 5.bst", "Slot 5.bst\nhigan, θέση 5"},
        {Emulator::Higan, "Slot 6.bst", "Slot 6.bst\nhigan"},
        {Emulator::Ares, "smw.bs1", "smw.bs1\nares, θέση 1"},
        {Emulator::Ares, "smw.bs9", "smw.bs9\nares, θέση 9"},
        {Emulator::Mesen, "smw_1.mss", "smw_1.mss\nMesen, θέση 1"},
        {Emulator::Mesen, "smw_10.mss", "smw_10.mss\nMesen, θέση 10"},
        {Emulator::Mesen, "smw_11.mss", "smw_11.mss\nMesen, αυτόματη αποθήκευση"},
        // Snes9x records the ROM's name, often as a whole path.
        {Emulator::Snes9x, "smw.003", "smw.003\nSnes9x, θέση 3\nΠαιχνίδι: Super Mario World (USA)",
         "/home/player/roms/Super Mario World (USA).sfc"},
        {Emulator::Snes9x, "smw.000", "smw.000\nSnes9x, θέση 0\nΠαιχνίδι: smw", "C:\\Games\\SNES\\smw.smc"},
        {Emulator::Snes9x, "smw.oops", "smw.oops\nSnes9x, πριν από την τελευταία φόρτωση\nΠαιχνίδι: Mario.World",
         "Mario.World.sfc"},
        {Emulator::Snes9x, "smw.001", "smw.001\nSnes9x, θέση 1\nΠαιχνίδι: smw", "smw"},
        {Emulator::Snes9x, "smw.002", "smw.002\nSnes9x, θέση 2", ""},
        {Emulator::Mednafen, "smw." + hash + ".mc1", "smw." + hash + ".mc1\nMednafen, θέση 1\nΠαιχνίδι: smw",
         "other.sfc"},
    };
    // EXPECT rather than ASSERT, so that one wrong row does not hide the others; the file name in
    // the message tells which row it was.
    for (const NameCase& c : cases)
        EXPECT_EQ(StateLines(c.fileName, DescribeState(c.emulator, c.fileName, c.romName)), c.lines)
            << c.fileName.toStdString();
}

// ---------------------------------------------------------------------------
// The window.

class EditorWindowPlayerTest : public EditorFixture {
protected:
    // The backups are cleared before the base sets up, so that a test counting copies starts from
    // none. A failed ASSERT here makes gtest skip the test's body.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The test run's own home: no backups left by an earlier test.
        fs::remove_all(SaveState::Backups::Folder());
        EditorFixture::SetUp();
    }
    // The backups lie outside the temporary folder and would outlive it, so they are removed here.
    // remove_all also takes away the plain file that NoBackupNoWrite puts in the folder's place.
    void TearDown() override
    {
        EditorFixture::TearDown();
        fs::remove_all(SaveState::Backups::Folder());
    }

    // Puts a state into the test's own folder under the given name. The name matters as much as
    // the content, since the slot shown is read from it.
    fs::path write(const std::string& name, const Bytes& content)
    {
        const fs::path path = fs::path(folder.path().toStdString()) / name;
        StateFile::Write(path, Text(content));
        return path;
    }
    QLabel* stateLabel() { return control<QLabel>("lblState"); }
    QLabel* note() { return control<QLabel>("lblNote"); }
    // Only names the folder and does not make it. A test that needs something in it before the
    // first backup has to make the folders itself.
    QString backups() { return QString::fromStdString(SaveState::Backups::Folder().string()); }

    // gtest makes a new fixture for each test, so each has an empty folder of its own, removed
    // with the fixture.
    QTemporaryDir folder;
};

// One window opens the files one after the other, so each check also shows that the label dropped
// what it said of the state before.
TEST_F(EditorWindowPlayerTest, ShowsWhichStateIsOpen)
{
    EXPECT_EQ(stateLabel()->text(), QString()) << "nothing open, nothing shown";
    const Bytes ram = FormatBuilders::TestRam(3);
    // This file and the next hold the same content under two names, so only the name can make the
    // difference between slot 1 and the automatic save.
    const fs::path slot1 = write("smw.state1", FormatBuilders::RetroArchFile(FormatBuilders::Snes9xStream(ram), true));
    const fs::path automatic =
        write("smw.state.auto", FormatBuilders::RetroArchFile(FormatBuilders::Snes9xStream(ram), true));
    const fs::path mednafen = write(std::string("smw.") + Hash + ".mc3", FormatBuilders::MednafenFaustFile(ram, true));
    const std::string zsnesContent = StateFile::Content(ValidFields({}));
    const fs::path zsnes = write("mario.zs2", Bytes(zsnesContent.begin(), zsnesContent.end()));
    // The name is that of a RetroArch slot but the content is no state. The refusal must therefore
    // come from the content, and a label made from the name alone would wrongly show slot 2.
    const fs::path notAState = write("other.state2", Bytes(300000, 7));

    open(slot1);
    EXPECT_EQ(stateLabel()->text(), QStringLiteral("smw.state1\nRetroArch, θέση 1"));
    // The label has the file name only; the whole path, which tells apart states of the same name
    // in different folders, is in the tool tip.
    EXPECT_EQ(stateLabel()->toolTip(), QPath(slot1));
    open(automatic);
    EXPECT_EQ(stateLabel()->text(), QStringLiteral("smw.state.auto\nRetroArch, αυτόματη αποθήκευση"));
    EXPECT_EQ(stateLabel()->toolTip(), QPath(automatic));
    open(zsnes);
    EXPECT_EQ(stateLabel()->text(), QStringLiteral("mario.zs2\nZSNES, θέση 2"));
    // A refused file leaves the open state, and says which it is.
    open(notAState);
    EXPECT_EQ(stateLabel()->text(), QStringLiteral("mario.zs2\nZSNES, θέση 2"));
    // A Snes9x state names the game through the ROM's name it records.
    open(write("smw.004", FormatBuilders::Snes9xFile(ram, 12, true)));
    EXPECT_EQ(stateLabel()->text(), QStringLiteral("smw.004\nSnes9x, θέση 4\nΠαιχνίδι: Super Mario World (USA)"));
    open(mednafen);
    // The accessible name has the same parts as the text, joined by spaces instead of line breaks.
    EXPECT_EQ(stateLabel()->accessibleName(),
              QStringLiteral("smw.%1.mc3 Mednafen, θέση 3 Παιχνίδι: smw").arg(QString::fromLatin1(Hash)));
    EXPECT_EQ(stateLabel()->toolTip(), QPath(mednafen));
}

// A save answers with a note inside the window, while a block command answers with a message box.
// The test does both on the same open state to hold the two apart.
TEST_F(EditorWindowPlayerTest, SaveLeavesANoteAndTheBlocksKeepTheirBox)
{
    const StateFile state(ValidFields({}));
    open(state.path());
    // takeShown returns the boxes shown so far and empties the list. Called for that effect alone,
    // it makes the next call report only what the save shows.
    TMessageBox::takeShown();
    type("txtLives", QStringLiteral("9"));
    click("cmdSave");
    EXPECT_TRUE(TMessageBox::takeShown().isEmpty()) << "no box after a save";
    // The note carries the time of the save, which the test cannot know, so only its form is
    // checked.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Αποθηκεύτηκε στις \\d\\d:\\d\\d:\\d\\d\\.$"))
                    .match(note()->text())
                    .hasMatch())
        << note()->text().toStdString();
    // The test looks at whether the note's timer is running and set to fire once, and does not
    // wait for it to run out.
    auto* timer = editor->findChild<QTimer*>(QStringLiteral("tmrNote"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());

    click("cmdRedBlocks");
    const QList<TMessageBox::Shown> shown = TMessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().text, QStringLiteral("Τα κόκκινα block ενεργοποιήθηκα"));
}

// The copy is made before the first write since the file was opened, and
// only then, of the file as it was, outside the state's folder.
TEST_F(EditorWindowPlayerTest, BacksUpBeforeTheFirstWriteOnly)
{
    // The state gets a fixed name because the names of the backup's folder and copy both contain
    // it.
    const StateFile state(ValidFields({}), "mario.zst");
    open(state.path());
    EXPECT_EQ(FilesBelow(backups()), QStringList()) << "opening writes no backup";

    type("txtLives", QStringLiteral("9"));
    click("cmdSave");
    QStringList files = FilesBelow(backups());
    // One write leaves two files in the store: the copy itself and path.txt beside it.
    ASSERT_EQ(files.size(), 2) << files.join(u' ').toStdString();
    // The folder is the state's name and eight hexadecimal digits, the copy is the time to the
    // millisecond and the name again. The parts of the time have a fixed width and run from year
    // to millisecond, so sorting by name is sorting by age.
    const QRegularExpression name(
        QStringLiteral("^mario\\.zst [0-9a-f]{8}/\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d\\.\\d{3} mario\\.zst$"));
    EXPECT_TRUE(name.match(files.at(0)).hasMatch()) << files.at(0).toStdString();
    EXPECT_TRUE(files.at(1).endsWith(QStringLiteral("/path.txt")));
    const QString copy = backups() + QLatin1Char('/') + files.at(0);
    // Equal to the content before the save, so the copy was taken ahead of the write and not after
    // it.
    EXPECT_EQ(StateFile::Read(copy.toStdString()), state.original());

    // Later writes of the same opening add nothing.
    type("txtLives", QStringLiteral("8"));
    // A save and a block command are two different ways to write. Neither may add a copy, so the
    // list must be the very same as after the first save.
    click("cmdSave");
    click("cmdGreenBlocks");
    EXPECT_EQ(FilesBelow(backups()), files);
    // The state's folder must hold the state alone: no copy, and nothing left over from writing.
    EXPECT_EQ(FilesBelow(QPath(state.folder())), QStringList{QStringLiteral("mario.zst")})
        << "nothing beside the state";

    // Opened again, the next write copies the file as it is then.
    const std::string before = state.bytes();
    // Opening the same path again starts a new opening, so the next write makes a copy again
    // although the file is one already backed up.
    open(state.path());
    click("cmdBlueBlocks");
    files = FilesBelow(backups());
    // Two copies and path.txt. The newer copy sorts after the older, so it is at position 1, and
    // it holds the values the earlier writes left, not the original ones.
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(StateFile::Read((backups() + QLatin1Char('/') + files.at(1)).toStdString()), before);
}

// Fills one state's backup folder beyond the limit and lets the next backup thin it out, with a
// second state's copy to show that the limit counts for each state by itself.
TEST_F(EditorWindowPlayerTest, KeepsTheLastTenBackupsOfAFile)
{
    const StateFile state(ValidFields({}), "mario.zst");
    open(state.path());
    click("cmdGreenBlocks");
    const QStringList first = FilesBelow(backups());
    ASSERT_EQ(first.size(), 2);
    // The part before the slash is the folder of this state's copies. It is taken from a real
    // backup because the test does not work out the eight digits itself.
    const QString perFile = backups() + QLatin1Char('/') + first.at(0).section(u'/', 0, 0);
    // Eleven older copies of the same file, and one of another that stays.
    for (int day = 10; day <= 20; ++day)
        StateFile::Write((perFile + QStringLiteral("/2020-01-%1 10.00.00.000 mario.zst").arg(day)).toStdString(),
                         "old");
    // (Of today: the store's bound removes a state's copies after 90 days.)
    const QString otherCopy = QStringLiteral("/other.zst 00000000/%1 other.zst")
                                  .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss.zzz")));
    QDir().mkpath(backups() + QStringLiteral("/other.zst 00000000"));
    // The only copy of another state. Were the ten counted over the whole store, this one would
    // take a place among them.
    StateFile::Write((backups() + otherCopy).toStdString(), "other");
    // Without opening again the click would write without a new backup, and the older copies would
    // stay as they are.
    open(state.path());
    click("cmdGreenBlocks");
    const QStringList kept = QDir(perFile).entryList(QDir::Files, QDir::Name);
    // There were thirteen copies: the first real one, eleven from 2020 and the new one. Ten stay,
    // so the three oldest go, those of days 10, 11 and 12. Positions 0 to 7 are then days 13 to
    // 20, position 8 is the first real copy, 9 the new one and 10 path.txt.
    ASSERT_EQ(kept.size(), 11) << kept.join(u',').toStdString();  // ten copies and path.txt
    EXPECT_EQ(kept.at(0), QStringLiteral("2020-01-13 10.00.00.000 mario.zst"));
    EXPECT_EQ(kept.at(7), QStringLiteral("2020-01-20 10.00.00.000 mario.zst"));
    EXPECT_EQ(kept.at(8), first.at(0).section(u'/', 1));
    EXPECT_EQ(kept.at(10), QStringLiteral("path.txt"));
    EXPECT_TRUE(QFile::exists(backups() + otherCopy));
}

// A write without a backup could not be undone, so a failed backup has to stop the write. The test
// checks this for a save and for a block command.
TEST_F(EditorWindowPlayerTest, NoBackupNoWrite)
{
    const StateFile state(ValidFields({}), "mario.zst");
    open(state.path());
    TMessageBox::takeShown();
    // The backups' folder cannot be made: a file stands in its way.
    QDir().mkpath(QFileInfo(backups()).path());
    // Only the parent was made above, so the path itself is free to become a plain file, and no
    // folder can then be made there.
    StateFile::Write(SaveState::Backups::Folder(), "in the way");
    for (const char* command : {"cmdSave", "cmdRedBlocks"}) {
        // Typed anew for each command, so that there is an edit that could reach the file if the
        // write went on.
        type("txtLives", QStringLiteral("9"));
        click(command);
        const QList<TMessageBox::Shown> shown = TMessageBox::takeShown();
        ASSERT_EQ(shown.size(), 1) << command;
        // Only the fixed beginning is compared; what follows the colon is left open.
        EXPECT_TRUE(shown.first().text.startsWith(
            QStringLiteral("Δεν έγινε αντίγραφο ασφαλείας του αρχείου, και τίποτα δεν γράφτηκε σε αυτό: ")))
            << shown.first().text.toStdString();
        // Compared with the whole original content, so a write of even one byte would show. With
        // no copy made there is also nothing to restore, and the button stays off.
        EXPECT_EQ(state.bytes(), state.original()) << command;
        EXPECT_FALSE(control<QPushButton>("cmdRestore")->isEnabled());
    }
}

// One kind of state file for the restore test. build is a plain function pointer, so the lambdas
// in the table must capture nothing; what they need comes in as ram.
struct RestoreCase {
    const char* name;
    const char* fileName;
    Bytes (*build)(const Bytes& ram);
};

// Goes through the whole round for each kind of file: open, write twice, decline the restore, then
// accept it. One window and one store serve all cases, so whatever a case leaves behind is there
// for the next.
TEST_F(EditorWindowPlayerTest, RestorePutsBackTheFileAsItWasBeforeTheFirstWrite)
{
    const RestoreCase cases[] = {
        {"ZSNES in place", "mario.zst",
         [](const Bytes&) {
             const std::string content = StateFile::Content(ValidFields({}));
             return Bytes(content.begin(), content.end());
         }},
        {"RetroArch RZIP", "smw.state1",
         [](const Bytes& ram) { return FormatBuilders::RetroArchFile(FormatBuilders::Snes9xStream(ram), true); }},
        {"Mednafen gzip", "smw.mc3", [](const Bytes& ram) { return FormatBuilders::MednafenFaustFile(ram, true); }},
    };
    for (const RestoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A work RAM of the game's, so that the first write asks nothing.
        Bytes ram = FormatBuilders::TestRam(5);
        MakeGameLike(ram, 0);
        // Kept whole, because the restored file must match byte for byte, also where the content
        // is compressed.
        const Bytes original = c.build(ram);
        const fs::path file = write(c.fileName, original);
        open(file);
        auto* restore = control<QPushButton>("cmdRestore");
        // From the second case on this also checks that opening another file turns the button off,
        // whatever the case before left it at.
        EXPECT_FALSE(restore->isEnabled()) << "nothing to restore before a write";
        const QString lives = control<QLineEdit>("txtLives")->text();
        // Two writes follow, first the lives and then the blocks. A restore that went back only
        // one step would bring the file with 50 lives and fail the comparison with the original.
        type("txtLives", QStringLiteral("50"));
        click("cmdSave");
        click("cmdYellowBlocks");
        EXPECT_TRUE(restore->isEnabled());
        TMessageBox::takeShown();

        // "Όχι", the default: nothing changes.
        click("cmdRestore");
        // No answer was set, so the box returns its default. That makes this part a check of the
        // default as well as of declining.
        QList<TMessageBox::Shown> shown = TMessageBox::takeShown();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.first().text,
                  QStringLiteral("Να επανέλθει το αρχείο όπως ήταν πριν από την πρώτη αποθήκευση του Kestrove;"));
        EXPECT_EQ(shown.first().buttons, (QStringList{"Ναι", "Όχι"}));
        EXPECT_EQ(shown.first().defaultButton, QStringLiteral("Όχι"));
        // Read after the question was declined. It must still differ from the original, and it is
        // also what has to turn up among the backups after the restore.
        const std::string saved = StateFile::Read(file);
        EXPECT_NE(saved, Text(original));

        // The answer counts for the next question only; a later one gets the default again.
        TMessageBox::setNextAnswer(true);
        click("cmdRestore");
        EXPECT_EQ(StateFile::Read(file), Text(original));
        // The window must read the file again after the restore, or the field would still show 50.
        EXPECT_EQ(control<QLineEdit>("txtLives")->text(), lives);
        EXPECT_TRUE(note()->text().startsWith(QStringLiteral("Το αρχείο επανήλθε στις ")))
            << note()->text().toStdString();
        // What the restore replaced is kept too.
        bool replacedKept = false;
        // The names and the number of the copies differ from case to case, so every file in the
        // store is compared; one with the replaced content is enough.
        for (const QString& copy : FilesBelow(backups()))
            replacedKept =
                replacedKept || StateFile::Read((backups() + QLatin1Char('/') + copy).toStdString()) == saved;
        EXPECT_TRUE(replacedKept);
    }
}

// The question can stay open for any length of time, and the file may be replaced meanwhile. The
// restore must look at the file again after the answer, or it would overwrite a file the player
// was not asked about.
TEST_F(EditorWindowPlayerTest, RestoreRefusesAFileSwappedWhileAsking)
{
    const StateFile state(ValidFields({}), "mario.zst");
    // Its 33 lives make it differ from the first state, so the checks at the end can tell which of
    // the two files is at the path.
    const StateFile other(ValidFields({{Lives, 33}}), "other.zst");
    open(state.path());
    // Makes the first write, and with it the backup that the restore needs.
    click("cmdGreenBlocks");
    TMessageBox::takeShown();
    const std::string written = state.bytes();
    // Runs while the question is open. The rename puts the other file at the open state's path in
    // one step, so the path never goes missing and only a closer look can notice the change.
    TMessageBox::setOnNextQuestion([&] { fs::rename(other.path(), state.path()); });
    TMessageBox::setNextAnswer(true);
    click("cmdRestore");
    const QList<TMessageBox::Shown> shown = TMessageBox::takeShown();
    // The question comes first and the error second; a restore that went through would show no
    // second box.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(1).icon, QMessageBox::Critical);
    EXPECT_EQ(shown.at(1).text,
              QStringLiteral("Το αρχείο %1 άλλαξε όσο ήταν ανοιχτή η ερώτηση.").arg(QPath(state.path())));
    EXPECT_EQ(state.bytes(), other.original()) << "the file swapped in is left as it was";
    // Makes sure that the swap changed something: with equal contents the check before this one
    // would pass even if the file had not been swapped.
    EXPECT_NE(written, other.original());
}

// Closing asks only when typed edits were not saved.
TEST_F(EditorWindowPlayerTest, ClosingWithUnsavedEditsAsks)
{
    const StateFile state(ValidFields({}));
    const QString question = QStringLiteral("Οι αλλαγές δεν αποθηκεύτηκαν. Να κλείσει το Kestrove;");

    open(state.path());
    // Closing hides the window but keeps the object, so the test can show it again and go on with
    // it.
    click("cmdClose");
    EXPECT_TRUE(TMessageBox::takeShown().isEmpty()) << "no edits, no question";
    EXPECT_FALSE(editor->isVisible());

    editor->show();
    open(state.path());
    // Only typed, not saved. The box then gets its default answer, so the window must stay.
    type("txtCoins", QStringLiteral("7"));
    click("cmdClose");
    QList<TMessageBox::Shown> shown = TMessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().text, question);
    EXPECT_EQ(shown.first().buttons, (QStringList{"Ναι", "Όχι"}));
    EXPECT_EQ(shown.first().defaultButton, QStringLiteral("Όχι"));
    EXPECT_TRUE(editor->isVisible()) << "Όχι keeps the window";

    // The caption's close (and Alt+F4) ask the same.
    TMessageBox::setNextAnswer(true);
    // close() returns whether the window accepted it. The typed edit is still there, so one
    // question is expected, this time answered with yes.
    EXPECT_TRUE(editor->close());
    EXPECT_EQ(TMessageBox::takeShown().size(), 1);
    EXPECT_FALSE(editor->isVisible());

    // An item chosen from a list is an edit too; a save ends it.
    editor->show();
    open(state.path());
    auto* spare = control<TFlatComboBox>("cbSpareItem");
    // The item is picked with a real click in the open list rather than set by code, because only
    // a choice by the user counts here. The click goes to the viewport, which is where a view
    // receives its mouse events.
    spare->showPopup();
    const QModelIndex third = spare->model()->index(3, 0);
    QTest::mouseClick(spare->view()->viewport(), Qt::LeftButton, {}, spare->view()->visualRect(third).center());
    // The default answer refuses the close, so the window is still open for the save that follows.
    EXPECT_FALSE(editor->close());
    EXPECT_EQ(TMessageBox::takeShown().size(), 1);
    click("cmdSave");
    // No answer is set here: if a question came after all, its default would keep the window open
    // and this check would fail.
    EXPECT_TRUE(editor->close());
    EXPECT_TRUE(TMessageBox::takeShown().isEmpty());
}

// The file changed on disk: without edits the window shows the new values;
// with edits it says so and the save asks.
TEST_F(EditorWindowPlayerTest, ShowsChangesOnDisk)
{
    const StateFile state(ValidFields({}));
    open(state.path());
    auto* lives = control<QLineEdit>("txtLives");
    // The starting value, checked first so that the 40 seen later is known to come from the change
    // on disk.
    ASSERT_EQ(lives->text(), QStringLiteral("5"));

    std::string content = state.bytes();
    // One byte of the file is one value in the window: 40 written here has to appear as "40" in
    // the field.
    content[Lives] = 40;
    StateFile::Write(state.path(), content);
    // The change reaches the window through the event loop, so the field is read again on each try
    // until the new value shows.
    EXPECT_TRUE(Eventually([&] { return lives->text() == QStringLiteral("40"); })) << lives->text().toStdString();
    EXPECT_TRUE(note()->text().startsWith(QStringLiteral("Το αρχείο άλλαξε· νέες τιμές (")))
        << note()->text().toStdString();

    // Replaced by a rename, as compressed states are: still watched.
    content[Lives] = 41;
    // Beside the state, so that the rename stays within one file system and replaces the old file
    // in one step.
    const fs::path beside = state.folder() / "new.zst";
    StateFile::Write(beside, content);
    fs::rename(beside, state.path());
    EXPECT_TRUE(Eventually([&] { return lives->text() == QStringLiteral("41"); })) << lives->text().toStdString();
    // QFileSystemWatcher stops watching a file that was renamed over or removed, so the path has
    // to be added again after such a change. The 41 above could come from the last report of the
    // old watch; this further write shows that the new file is watched too.
    content[Lives] = 42;
    StateFile::Write(state.path(), content);
    EXPECT_TRUE(Eventually([&] { return lives->text() == QStringLiteral("42"); })) << lives->text().toStdString();

    // With an unsaved edit the edit stays, and the save asks.
    type("txtLives", QStringLiteral("9"));
    content[Lives] = 43;
    StateFile::Write(state.path(), content);
    EXPECT_TRUE(Eventually([&] {
        return note()->text() == QStringLiteral("Το αρχείο άλλαξε· η Αποθήκευση θα ρωτήσει.");
    })) << note()->text().toStdString();
    // Checked only after the note has appeared, when the change is known to have been handled.
    // Before that the 9 would prove nothing.
    EXPECT_EQ(lives->text(), QStringLiteral("9"));
    TMessageBox::takeShown();
    click("cmdSave");
    const QList<TMessageBox::Shown> shown = TMessageBox::takeShown();
    // The question replaces the silent save, since writing now would go over values that the
    // player has not seen.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().text, ChangedQuestion);

    // Removed: said so; the save refuses as before.
    fs::remove(state.path());
    EXPECT_TRUE(Eventually([&] { return note()->text() == QStringLiteral("Το αρχείο διαγράφηκε ή μετονομάστηκε."); }))
        << note()->text().toStdString();
}

// The watcher cannot tell who wrote the file, so the window's own save is reported like any other
// change. The window has to recognise it, or each save would be followed by a note of a change on
// disk.
TEST_F(EditorWindowPlayerTest, OwnSaveIsNoChangeOnDisk)
{
    const StateFile state(ValidFields({}));
    open(state.path());
    type("txtLives", QStringLiteral("9"));
    auto* watcher = editor->findChild<QFileSystemWatcher*>(QStringLiteral("fswStateFile"));
    ASSERT_NE(watcher, nullptr);
    // Set up before the click, because a report that came before the spy existed would be lost.
    QSignalSpy changed(watcher, &QFileSystemWatcher::fileChanged);
    click("cmdSave");
    // The note right after the save. It must be the same once the report has come in.
    const QString saved = note()->text();
    // Once the watcher has reported the save's own write.
    if (changed.isEmpty()) {
        // wait() looks only for a further signal. Had the report already come during the click,
        // waiting without the check above could run out of time for nothing.
        ASSERT_TRUE(changed.wait());
    }
    EXPECT_EQ(note()->text(), saved);
    EXPECT_EQ(control<QLineEdit>("txtLives")->text(), QStringLiteral("9"));
}

// The spare-item list shows its longest item whole.
TEST_F(EditorWindowPlayerTest, SpareItemListFitsItsLongestItem)
{
    auto* spare = control<TFlatComboBox>("cbSpareItem");
    // No state is open in this test, so the list is enabled by hand.
    spare->setEnabled(true);
    spare->showPopup();
    QAbstractItemView* view = spare->view();
    ASSERT_TRUE(view->isVisible());
    const QString longest = QStringLiteral("Ραγισμένο γκρι αυγό (BeanStalk)");
    const int row = spare->findText(longest);
    // findText returns -1 for a missing item, so a changed text fails here and not further down
    // with an invalid index.
    ASSERT_EQ(row, 6);
    // As wide as the item asks to be, its margins included.
    const QModelIndex item = spare->model()->index(row, 0);
    const int needed = view->sizeHintForIndex(item).width();
    // The width the item asks for is itself held against the text's width, or a hint that is too
    // small would let the next check pass with the text cut off.
    EXPECT_GE(needed, view->fontMetrics().horizontalAdvance(longest));
    EXPECT_GE(view->visualRect(item).width(), needed);
    spare->hidePopup();
}

// Closed, a list keeps its width (narrower than "Ραγισμένο γκρι αυγό
// (BeanStalk)"): whatever item it shows, filled in by the window or chosen
// with the keyboard, shows from its start and whole in the tool tip.
TEST_F(EditorWindowPlayerTest, ClosedListsShowTheirItemWholeInTheToolTip)
{
    using namespace Samples::ZsnesOffset;
    // Mario with fire, a red Yoshi along (in Mario's copy too), the cracked egg.
    const StateFile state(ValidFields({{MarioType, 3},
                                       {MarioTypeCopy, 3},
                                       {Yoshi, 8},
                                       {YoshiCarried, 8},
                                       {YoshiColour, 8},
                                       {SpareItem, 6},
                                       {SpareItemCopy, 6}}));
    open(state.path());
    // The second value is the row expected in the list, which need not be the number in the file:
    // Yoshi's 8 is shown as row 3, while the 3 and the 6 of the other two are also their rows.
    for (const auto& [name, shown] :
         {std::pair{"cbMarioType", 3}, std::pair{"cbYoshi", 3}, std::pair{"cbSpareItem", 6}}) {
        SCOPED_TRACE(name);
        auto* list = control<TFlatComboBox>(name);
        ASSERT_EQ(list->currentIndex(), shown);
        EXPECT_EQ(list->toolTip(), list->itemText(shown));
        // A line edit shows the part of a long text around its cursor. With the cursor at 0 the
        // beginning is visible rather than the end.
        EXPECT_EQ(list->lineEdit()->cursorPosition(), 0);
    }
    for (const char* name : {"cbMarioType", "cbYoshi", "cbSpareItem"}) {
        SCOPED_TRACE(name);
        auto* list = control<TFlatComboBox>(name);
        // Starting from row 0, the i-th press of Down must arrive at row i, so the loop sees every
        // item once.
        list->setItemIndex(0);
        list->setFocus();
        for (int i = 1; i < list->count(); ++i) {
            QTest::keyClick(list, Qt::Key_Down);
            // ASSERT, because one missed step would put all rows after it off by one and fail them
            // too.
            ASSERT_EQ(list->currentIndex(), i);
            EXPECT_EQ(list->toolTip(), list->itemText(i));
            EXPECT_EQ(list->lineEdit()->cursorPosition(), 0);
        }
    }
    auto* spare = control<TFlatComboBox>("cbSpareItem");
    // The box keeps this width whatever item it holds. The longest item, set next, is wider, which
    // is why the tool tip has to carry it whole.
    EXPECT_EQ(spare->geometry().width(), 169);
    spare->setItemIndex(6);
    EXPECT_EQ(spare->toolTip(), QStringLiteral("Ραγισμένο γκρι αυγό (BeanStalk)"));
    // Hovering the text shows it: the box's tool tip.
    QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), spare->lineEdit()->mapToGlobal(QPoint(5, 5)));
    // Sent to the line edit and not to the box, since the mouse over the text is over that child.
    // QToolTip::text() is what is on the screen at that moment, so it shows that the box's tip was
    // really used.
    QCoreApplication::sendEvent(spare->lineEdit(), &hover);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Ραγισμένο γκρι αυγό (BeanStalk)"));
    QToolTip::hideText();
    // Typed text is the user's: the tool tip follows, the cursor stays.
    QLineEdit* edit = spare->lineEdit();
    edit->setFocus();
    // Selecting everything and pressing Backspace empties the field, so that what is typed next
    // stands alone in it.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    TypeText(edit, QStringLiteral("Μανιτ"));
    EXPECT_EQ(spare->toolTip(), QStringLiteral("Μανιτ"));
    // After five letters, at the end of the text. Moving it to 0, as is done for a chosen item,
    // would make the next letter land in front.
    EXPECT_EQ(edit->cursorPosition(), 5);
}

// ---------------------------------------------------------------------------
// Where the Open dialog starts and what its sidebar lists: with a home of
// the test's own and the usual folder layout.

class OpenDialogPlacesTest : public EditorFixture {
protected:
    // The environment is changed before the base sets up, so that everything from there on finds
    // its folders below the test's home. The old values are read first, since nothing could bring
    // them back afterwards.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        savedHome = qgetenv("HOME");
        savedDataHome = qgetenv("XDG_DATA_HOME");
        // qgetenv gives an empty value both for an unset variable and for an empty one, so whether
        // it was set is kept apart.
        hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        // With the XDG variables gone QStandardPaths falls back to .config and .local/share below
        // HOME, which are the paths these tests write to.
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
        // In test mode QStandardPaths points to folders of its own, away from the usual ones, and
        // the layout built here would not be found.
        QStandardPaths::setTestModeEnabled(false);
        EditorFixture::SetUp();
    }
    // The base finishes while the test's home is still in force; only then do test mode and the
    // variables go back to what other tests expect.
    void TearDown() override
    {
        EditorFixture::TearDown();
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", savedHome);
        if (hadDataHome)
            qputenv("XDG_DATA_HOME", savedDataHome);
    }
    QString at(const QString& relative) { return home.path() + QLatin1Char('/') + relative; }
    // A failed ASSERT leaves only this helper, not the test that called it, though the test is
    // still marked as failed.
    void mkdir(const QString& relative) { ASSERT_TRUE(QDir().mkpath(at(relative))); }
    // "Άνοιγμα", cancelled: the dialog is set up as it would be shown.
    void openCancelled()
    {
        // The cancel must be arranged before the click, because the click runs the dialog to its
        // end. Its folder and places can still be read afterwards.
        TOpenDialog::setNextCancel();
        click("cmdLoad");
    }
    QStringList places()
    {
        // Name and folder in one string, so a single comparison covers both and the order, and a
        // failure prints readably.
        QStringList result;
        for (const TOpenDialog::Place& place : editor->cdcLoadZST()->places())
            result << place.name + QStringLiteral(": ") + place.folder;
        return result;
    }

    // The tests empty and remake this folder between their cases; its path stays the same, so HOME
    // remains right.
    QTemporaryDir home;
    QByteArray savedHome;
    QByteArray savedDataHome;
    bool hadDataHome = false;
};

TEST_F(OpenDialogPlacesTest, StartsInTheFirstEmulatorFolderAndListsThemAll)
{
    // One layout of the home. All folders are relative to it, and an empty start means that the
    // dialog is given no folder.
    struct Case {
        QStringList folders;
        QString start;
        QStringList places;
    };
    // The order of the places is the window's own, not that in which the folders were made: in the
    // third row Snes9x's folder is made first, yet RetroArch leads the list and is where the
    // dialog starts.
    const Case cases[] = {
        {{}, "", {}},
        {{".mednafen/mcs", ".zsnes"}, ".mednafen/mcs", {"Mednafen: .mednafen/mcs", "ZSNES: .zsnes"}},
        {{".snes9x/savestate", ".config/retroarch/states", ".config/Mesen2/SaveStates"},
         ".config/retroarch/states",
         {"RetroArch: .config/retroarch/states", "Snes9x: .snes9x/savestate", "Mesen2: .config/Mesen2/SaveStates"}},
        // A folder without the states' folder inside is not one.
        {{".config/retroarch", ".mednafen"}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folders.join(u' ').toStdString());
        // Removes the home itself as well, hence the mkpath after it. The window stays the same
        // for all cases, so the folders have to be looked up at each opening and not once at the
        // start.
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
        for (const QString& folder : c.folders)
            mkdir(folder);
        openCancelled();
        EXPECT_EQ(editor->cdcLoadZST()->directory(), c.start.isEmpty() ? QString() : at(c.start));
        QStringList expected;
        // Turns the relative folder of a row into the full path: "ZSNES: .zsnes" becomes "ZSNES:
        // ", the home's path and "/.zsnes".
        for (const QString& place : c.places)
            expected << place.section(QStringLiteral(": "), 0, 0) + QStringLiteral(": ") +
                            at(place.section(QStringLiteral(": "), 1));
        EXPECT_EQ(places(), expected);
    }
}

// bsnes and ares keep states in a folder of their own only when their
// settings name one; the sidebar lists it when it exists.
TEST_F(OpenDialogPlacesTest, ListsTheFoldersBsnesAndAresSettingsName)
{
    struct Case {
        const char* what;
        // Settings files (~ for the home) and folders made.
        QList<std::pair<QString, QString>> files;
        QStringList folders;
        QStringList places;
    };
    const QString bsnesData = QStringLiteral(".local/share/bsnes/settings.bml");
    const QString bsnesConfig = QStringLiteral(".config/bsnes/settings.bml");
    const QString ares = QStringLiteral(".local/share/ares/settings.bml");
    // Only a States line inside Path counts for bsnes, and only a Saves line inside Paths for
    // ares, whose folder is then the Super Famicom one below it. A folder that does not exist is
    // not listed, a slash at the end makes no difference, and the last row shows bsnes ahead of
    // ares although ares' file comes first.
    const Case cases[] = {
        {"bsnes' states folder",
         {{bsnesData, "Video\n  Driver: OpenGL 3.2\nPath\n  Games: ~/roms/\n  States: ~/bsnes states/\n"}},
         {"bsnes states"},
         {"bsnes: bsnes states"}},
        {"bsnes' settings in the configuration folder",
         {{bsnesConfig, "Path\n  States: ~/st/\n"}},
         {"st"},
         {"bsnes: st"}},
        {"the data folder's settings first",
         {{bsnesData, "Path\n  States: ~/data/\n"}, {bsnesConfig, "Path\n  States: ~/config/\n"}},
         {"data", "config"},
         {"bsnes: data"}},
        {"no states folder set: beside each ROM", {{bsnesData, "Path\n  Games: ~/roms/\n  States\n"}}, {"roms"}, {}},
        {"a states folder that is gone", {{bsnesData, "Path\n  States: ~/gone/\n"}}, {}, {}},
        {"States under another node", {{bsnesData, "Input\n  States: ~/st/\nPath\n  Games: ~/st/\n"}}, {"st"}, {}},
        {"ares' saves folder's Super Famicom",
         {{ares, "Paths\n  Home: ~/\n  Saves: ~/saves/\n"}},
         {"saves/Super Famicom", "saves/Mega Drive"},
         {"ares: saves/Super Famicom"}},
        {"ares' saves folder without a Super Famicom game's", {{ares, "Paths\n  Saves: ~/saves/\n"}}, {"saves"}, {}},
        {"both, after the usual folders",
         {{ares, "Paths\n  Saves: ~/a\n"}, {bsnesData, "Path\n  States: ~/b\n"}},
         {"a/Super Famicom", "b", ".zsnes"},
         {"ZSNES: .zsnes", "bsnes: b", "ares: a/Super Famicom"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
        for (const auto& [file, content] : c.files) {
            mkdir(QFileInfo(file).path());
            // The home's path is known only at run time, so the table writes ~ and the real path
            // is put in before the file is written.
            StateFile::Write(at(file).toStdString(),
                             QString(content).replace(u'~', home.path()).toUtf8().toStdString());
        }
        for (const QString& folder : c.folders)
            mkdir(folder);
        openCancelled();
        QStringList expected;
        for (const QString& place : c.places)
            expected << place.section(QStringLiteral(": "), 0, 0) + QStringLiteral(": ") +
                            at(place.section(QStringLiteral(": "), 1));
        EXPECT_EQ(places(), expected);
        // The dialog starts in the first place listed, so a folder known only from the settings
        // can be the start as well.
        EXPECT_EQ(editor->cdcLoadZST()->directory(),
                  expected.isEmpty() ? QString() : expected.first().section(QStringLiteral(": "), 1));
    }
}

TEST_F(OpenDialogPlacesTest, StartsWhereTheLastStateWasOpened)
{
    // The folder that the dialog would start in if nothing were remembered. The remembered folder
    // has to win over it.
    mkdir(QStringLiteral(".mednafen/mcs"));
    mkdir(QStringLiteral("games"));
    const fs::path file = fs::path(at(QStringLiteral("games/mario.zst")).toStdString());
    StateFile::Write(file, StateFile::Content(ValidFields({})));
    open(file);
    // Opening a file by itself already writes the settings; the test neither saves nor closes the
    // window first.
    EXPECT_TRUE(QFile::exists(at(QStringLiteral(".config/kestrove/kestrove.conf"))));

    // A new window, as the next run makes it.
    editor = std::make_unique<TfrmKestrove>();
    editor->show();
    openCancelled();
    // The new window has not opened anything, so it can know the folder only from what the first
    // one stored.
    EXPECT_EQ(editor->cdcLoadZST()->directory(), at(QStringLiteral("games")));
    // A remembered folder since removed: the emulator's again.
    fs::remove_all(file.parent_path());
    openCancelled();
    EXPECT_EQ(editor->cdcLoadZST()->directory(), at(QStringLiteral(".mednafen/mcs")));
    // Qt's own file dialog keeps its settings in this file. It must not appear, as the remembered
    // folder belongs in Kestrove's settings alone.
    EXPECT_FALSE(QFile::exists(at(QStringLiteral(".config/QtProject.conf"))));
}

// The state patterns take the states and nothing that only begins like one,
// such as RetroArch's screenshots of a slot.
TEST(StateFilter, MatchesStatesNotThumbnails)
{
    const QStringList filters = TOpenDialog::qtNameFilters(TfrmKestrove::StateFilter);
    const auto matches = [&filters](int entry, const QString& name) {
        // An entry ends with its patterns in brackets. From "Text (*.a *.b)" the part after the
        // last bracket is "*.a *.b)", and dropping one character leaves the patterns, split at the
        // spaces below.
        const QString patterns = filters.at(entry).section(u'(', -1).chopped(1);
        // The converted wildcard is anchored at both ends, so "smw.state1.png" cannot match on its
        // first part alone. It is also case-sensitive, so "smw.STATE999" has to be covered by the
        // patterns themselves.
        for (const QString& pattern : patterns.split(u' '))
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch())
                return true;
        return false;
    };
    struct Case {
        const char* name;
        bool state;
    };
    const Case cases[] = {
        {"smw.state", true},        {"smw.state1", true},      {"smw.state12", true},    {"smw.STATE999", true},
        {"smw.state.auto", true},   {"smw.state1.png", false}, {"smw.state.png", false}, {"smw.state.auto.png", false},
        {"smw.state12.png", false}, {"smw.statex", false},
    };
    // Every state Kestrove knows (entry 0) and RetroArch's own (entry 3).
    for (int entry : {0, 3})
        for (const Case& c : cases)
            EXPECT_EQ(matches(entry, QString::fromLatin1(c.name)), c.state) << entry << ' ' << c.name;
}

TEST(InstanceSlot, SecondEditorIsCascaded)
{
    // A runtime folder of the test's own, so that an editor running on the same machine does not
    // take up a slot.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    {
        // Held by a pointer so that it can be let go below while the second slot is still held.
        auto first = std::make_unique<TInstanceSlot>();
        const TInstanceSlot second;
        EXPECT_EQ(first->number(), 0);
        EXPECT_EQ(second.number(), 1);
        QWidget window;
        window.move(100, 50);
        second.apply(&window);
        // Slot 1 moves the window by 24 pixels each way, from (100, 50) to (124, 74), so a second
        // editor does not cover the first.
        EXPECT_EQ(window.pos(), QPoint(124, 74));
        first.reset();
        const TInstanceSlot third;
        // Slot 1 is still taken, so the new holder gets the freed 0 and not the next higher
        // number.
        EXPECT_EQ(third.number(), 0) << "a slot let go is free again";
    }
    qputenv("XDG_RUNTIME_DIR", saved);
}

// Another process holds slot 0 the way a running editor does (flock(1)
// takes the same kind of lock on the slot's file); once it is killed, the
// slot is free at once, though its file is still there.
TEST(InstanceSlot, ASlotWhoseHolderDiedIsFreeAtOnce)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // The shell can create the lock file but not the folder it lies in, and no editor has run here
    // that would have made it.
    ASSERT_TRUE(QDir(runtime.path()).mkpath(QStringLiteral("kestrove")));
    const QString slotFile = runtime.path() + QStringLiteral("/kestrove/window-0.lock");
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // A guard rather than a last line, because a failed ASSERT leaves the test early and the
    // variable must be put back then too.
    const auto restore = qScopeGuard([&saved] { qputenv("XDG_RUNTIME_DIR", saved); });
    {
        // In the command "holder" becomes $0 and the slot's file $1. The inner block ends the
        // process object before the variable is restored and the runtime folder removed.
        QProcess holder;
        // One process, the shell become sleep, holds the lock: nothing else
        // keeps the file open once it is killed.
        holder.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("exec 9>>\"$1\" && flock --nonblock 9 && echo held && exec sleep 600"),
                      QStringLiteral("holder"), slotFile});
        // "held" is printed only after flock has the lock, so output means that the slot is taken.
        // If flock fails, the chain of commands stops there and nothing is printed.
        ASSERT_TRUE(holder.waitForReadyRead(30000)) << "flock did not take the slot";
        // The slot object lives only for this expression, so it has let go of slot 1 again by the
        // next line.
        EXPECT_EQ(TInstanceSlot().number(), 1) << "a slot a running holder keeps is taken";
        // The holder gets no chance to clean up. The system drops the lock when the process ends
        // and its open file with it, so the end must be waited for before the slot is tried again.
        holder.kill();
        ASSERT_TRUE(holder.waitForFinished(30000));
        // Shows that the next check is about the lock: the file still exists, so its presence
        // alone must not count as a taken slot.
        ASSERT_TRUE(QFile::exists(slotFile));
        EXPECT_EQ(TInstanceSlot().number(), 0);
    }
}

}  // namespace
