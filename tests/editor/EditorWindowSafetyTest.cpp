// The editor with files that are not save states, files that change under
// it, and files other programs hold: it refuses them, never hangs, never
// writes into what is not a state, and asks before overwriting newer values.
#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor/EditorWindow.h"
#include "platform/FlatComboBox.h"
#include "platform/MessageBoxes.h"
#include "platform/OpenDialog.h"
#include "state/CommandStep.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/FormatBuilders.h"
#include "tests/support/GameLike.h"
#include "tests/support/LockHolder.h"
#include "tests/support/StateFile.h"

using ::testing::ElementsAre;
using ::testing::Pair;
namespace fs = std::filesystem;

namespace {

// Live bytes, Mario's copies and the red flag's progress image copy (the
// states are made in a level in Mario's turn).
using namespace Samples::ZsnesOffset;
constexpr int Bonus = BonusGames;

const char* const FileControls[] = {"txtLives",        "txtCoins",       "cbMarioType",  "txtNumOfLevelsComp",
                                    "txtBrightness",   "cbYoshi",        "txtTime",      "txtBonusGameAmount",
                                    "cbSpareItem",     "cmdSave",        "cmdRedBlocks", "cmdBlueBlocks",
                                    "cmdYellowBlocks", "cmdGreenBlocks", "cmdSaveGame"};

QString CannotOpen(const fs::path& file)
{
    return QStringLiteral("Cannot open file %1.").arg(QPath(file));
}

class EditorWindowSafetyTest : public EditorFixture {
protected:
    // The one box shown since the last call: an error with this text.
    void expectError(const QString& text)
    {
        const auto boxes = TMessageBox::takeShown();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Kestrove"));
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes[0].text, text);
    }
    // Opens the list, clicks the item with this caption.
    void choose(const char* name, const QString& caption)
    {
        auto* box = control<TFlatComboBox>(name);
        ASSERT_NE(box, nullptr);
        const int row = box->findText(caption, Qt::MatchExactly);
        ASSERT_GE(row, 0) << "no item " << caption.toStdString();
        box->showPopup();
        QAbstractItemView* view = box->view();
        ASSERT_TRUE(view->isVisible());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(box->model()->index(row, 0)).center());
    }
    void expectEnabled(bool enabled)
    {
        for (const char* name : FileControls)
            EXPECT_EQ(control(name)->isEnabled(), enabled) << name;
    }
};

// Files named like states that are not states, and names that are no
// regular file: each refused at Open, left byte for byte as it was.
struct Refused {
    const char* what;
    std::function<fs::path(const fs::path& folder)> make;
    bool openError;  // "Cannot open file" rather than "not a save state"
};

const Refused RefusedFiles[] = {
    {"Zstandard archive named x.zst",
     [](const fs::path& folder) {
         const fs::path file = folder / "x.zst";
         StateFile::Write(file, std::string("\x28\xB5\x2F\xFD\x24\x04\x21\x00\x00", 9) + std::string(20000, 'z'));
         return file;
     },
     false},
    {"shell script named x.zsh",
     [](const fs::path& folder) {
         const fs::path file = folder / "x.zsh";
         StateFile::Write(file, "#!/bin/zsh\necho hi\n");
         return file;
     },
     false},
    {"state cut short at 6,000 bytes",
     [](const fs::path& folder) {
         const fs::path file = folder / "short.zst";
         StateFile::Write(file, StateFile::Content().substr(0, 6000));
         return file;
     },
     false},
    {"state one byte too short for the exits' progress image copy",
     [](const fs::path& folder) {
         const fs::path file = folder / "almost.zst";
         StateFile::Write(file, StateFile::Content().substr(0, 11240));
         return file;
     },
     false},
    {"empty file",
     [](const fs::path& folder) {
         const fs::path file = folder / "empty.zs1";
         StateFile::Write(file, "");
         return file;
     },
     false},
    {"FIFO",
     [](const fs::path& folder) {
         const fs::path file = folder / "fifo.zst";
         if (::mkfifo(file.c_str(), 0644) != 0)
             throw std::runtime_error("mkfifo");
         return file;
     },
     true},
    {"link to /dev/zero",
     [](const fs::path& folder) {
         const fs::path file = folder / "zero.zst";
         fs::create_symlink("/dev/zero", file);
         return file;
     },
     true},
    {"link to /dev/null",
     [](const fs::path& folder) {
         const fs::path file = folder / "null.zst";
         fs::create_symlink("/dev/null", file);
         return file;
     },
     true},
    {"folder",
     [](const fs::path& folder) {
         const fs::path file = folder / "folder.zst";
         fs::create_directory(file);
         return file;
     },
     true},
};

TEST_F(EditorWindowSafetyTest, FilesThatAreNotStatesAreRefusedAtOpenAndLeftAsTheyWere)
{
    for (const Refused& c : RefusedFiles) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        StateFile first(ValidFields({{Lives, 5}}), "first.zst");
        const fs::path refused = c.make(first.folder());
        const std::string before = fs::is_regular_file(refused) ? StateFile::Read(refused) : std::string();

        // Before any state: nothing is enabled, loaded or written.
        open(refused);
        expectError(c.openError ? CannotOpen(refused) : NotAStateMessage(refused));
        expectEnabled(false);
        EXPECT_TRUE(editor->stateFile().empty());
        EXPECT_EQ(control<QLineEdit>("txtLives")->text(), QString());

        // After a state: that state stays the one the commands work on.
        open(first.path());
        ASSERT_TRUE(TMessageBox::takeShown().isEmpty());
        open(refused);
        expectError(c.openError ? CannotOpen(refused) : NotAStateMessage(refused));
        EXPECT_EQ(editor->stateFile(), first.path());
        EXPECT_EQ(control<QLineEdit>("txtLives")->text(), QStringLiteral("5"));
        click("cmdRedBlocks");
        ASSERT_EQ(TMessageBox::takeShown().size(), 1);
        EXPECT_THAT(first.changes(), ElementsAre(Pair(RedBlocks, 1), Pair(RedBlocksCopy, 1)));
        // The next Open starts where the refused file is.
        EXPECT_EQ(editor->cdcLoadZST()->fileName(), QPath(refused));

        if (fs::is_regular_file(refused)) {
            EXPECT_EQ(StateFile::Read(refused), before) << "a refused file was written";
        }
    }
}

// The state file replaced after the Open: every command checks it again and
// writes nothing into what is there now.
TEST_F(EditorWindowSafetyTest, CommandsRefuseWhatReplacedTheState)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> replace;
        bool openError;
    };
    const Case cases[] = {
        {"cut short", [](const fs::path& f) { fs::resize_file(f, 6000); }, false},
        {"overwritten by an archive",
         [](const fs::path& f) { StateFile::Write(f, std::string("\x28\xB5\x2F\xFD", 4) + std::string(20000, 0)); },
         false},
        {"swapped for a link to /dev/zero",
         [](const fs::path& f) {
             fs::remove(f);
             fs::create_symlink("/dev/zero", f);
         },
         true},
        {"swapped for a FIFO",
         [](const fs::path& f) {
             fs::remove(f);
             ::mkfifo(f.c_str(), 0644);
         },
         true},
        {"removed", [](const fs::path& f) { fs::remove(f); }, true},
    };
    for (const Case& c : cases) {
        for (const char* command : {"cmdSave", "cmdGreenBlocks", "cmdSaveGame"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + command);
            StateFile state(ValidFields({{Lives, 5}}));
            open(state.path());
            ASSERT_TRUE(TMessageBox::takeShown().isEmpty());
            type("txtLives", "9");
            c.replace(state.path());
            const std::string now = fs::is_regular_file(state.path()) ? StateFile::Read(state.path()) : "";
            click(command);
            expectError(c.openError ? CannotOpen(state.path()) : NotAStateMessage(state.path()));
            if (fs::is_regular_file(state.path())) {
                EXPECT_EQ(StateFile::Read(state.path()), now) << "written into what replaced the state";
            }
            EXPECT_EQ(control<QLineEdit>("txtLives")->text(), QStringLiteral("9")) << "no reload";
        }
    }
}

// No write permission bit: read-only for every user, root included.
TEST_F(EditorWindowSafetyTest, AFileWithoutWritePermissionIsNotWritten)
{
    StateFile state(ValidFields({{Lives, 5}}));
    open(state.path());
    fs::permissions(state.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    type("txtLives", "9");
    for (const char* command : {"cmdSave", "cmdBlueBlocks"}) {
        SCOPED_TRACE(command);
        click(command);
        expectError(CannotOpen(state.path()));
    }
    fs::permissions(state.path(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(state.changes().empty());
}

// Another program holding the file for a moment delays the save; one that
// keeps holding it makes the save fail with nothing written.
TEST_F(EditorWindowSafetyTest, AMomentaryHolderDelaysTheSaveALongOneStopsIt)
{
    {
        StateFile state(ValidFields({{Lives, 5}, {Coins, 1}}));
        open(state.path());
        type("txtLives", "9");
        type("txtCoins", "33");
        {
            LockHolder other(state.path(), LockHolder::UntilRefused);
            click("cmdSave");
        }
        EXPECT_TRUE(TMessageBox::takeShown().isEmpty());
        EXPECT_THAT(state.changes(),
                    ElementsAre(Pair(LivesCopy, 9), Pair(CoinsCopy, 33), Pair(Lives, 9), Pair(Coins, 33)));
    }
    {
        StateFile state(ValidFields({{Lives, 5}, {Coins, 1}}));
        open(state.path());
        type("txtLives", "9");
        LockHolder other(state.path(), LockHolder::UntilReleased);
        click("cmdSave");
        expectError(CannotOpen(state.path()));
        EXPECT_TRUE(state.changes().empty());
    }
}

// A name that is not valid UTF-8, beside a sibling whose name holds U+FFFD
// (the character a text shows for the invalid byte): the sibling is never
// reached. As text (the Open dialog) the name cannot be told from the
// sibling's and is refused; as the system's bytes (the command line) it
// names its own file.
TEST_F(EditorWindowSafetyTest, ANameThatIsNoTextNeverReachesItsLookalike)
{
    StateFile sibling(ValidFields({{Lives, 5}}), "a\xEF\xBF\xBD.zst");
    const fs::path invalid = sibling.folder() / "a\xFF.zst";
    StateFile::Write(invalid, StateFile::Content(ValidFields({{Lives, 6}})));

    open(invalid);  // the dialog hands over text: "a\uFFFD.zst"
    expectError(QStringLiteral("Cannot open file %1.").arg(QPath(invalid)));
    EXPECT_TRUE(editor->stateFile().empty());

    editor->OpenStateFile(invalid);
    EXPECT_EQ(control<QLineEdit>("txtLives")->text(), QStringLiteral("6"));
    type("txtLives", "8");
    click("cmdSave");
    click("cmdRedBlocks");
    ASSERT_EQ(TMessageBox::takeShown().size(), 1);  // the red blocks' message
    const std::string now = StateFile::Read(invalid);
    EXPECT_EQ(static_cast<unsigned char>(now.at(Lives)), 8);
    EXPECT_EQ(static_cast<unsigned char>(now.at(RedBlocks)), 1);
    EXPECT_TRUE(sibling.changes().empty()) << "the lookalike was written";
}

// Another program changed a field byte since the window loaded it.
TEST_F(EditorWindowSafetyTest, SaveAsksBeforeOverwritingNewerValues)
{
    struct Case {
        const char* what;
        std::optional<bool> answer;  // none: no answer given (the default)
        bool written;
    };
    const Case cases[] = {
        {"Ναι writes the window's values", true, true},
        {"Όχι writes nothing and shows the newer values", false, false},
        {"the default is Όχι", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StateFile state(ValidFields({{Lives, 5}, {Coins, 10}}));
        open(state.path());
        type("txtLives", "9");
        type("txtCoins", "12");
        // The emulator saves into the slot meanwhile: new coins and bonus
        // games (a field the user did not touch).
        StateFile::Write(state.path(), StateFile::Content(ValidFields({{Lives, 5}, {Coins, 77}, {Bonus, 8}})));
        if (c.answer)
            TMessageBox::setNextAnswer(*c.answer);
        click("cmdSave");

        const auto boxes = TMessageBox::takeShown();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Kestrove"));
        EXPECT_EQ(boxes[0].icon, QMessageBox::Question);
        EXPECT_EQ(boxes[0].text, ChangedQuestion);
        EXPECT_EQ(boxes[0].buttons, (QStringList{QStringLiteral("Ναι"), QStringLiteral("Όχι")}));
        EXPECT_EQ(boxes[0].defaultButton, QStringLiteral("Όχι"));
        EXPECT_EQ(boxes[0].escapeButton, QStringLiteral("Όχι"));
        if (c.written) {
            // The edited fields go over the newer coins (into Mario's copies
            // too); the untouched bonus games keep the newer value.
            EXPECT_THAT(state.changes(), ElementsAre(Pair(LivesCopy, 9), Pair(CoinsCopy, 12), Pair(Lives, 9),
                                                     Pair(Coins, 12), Pair(Bonus, 8)));
            EXPECT_EQ(control<QLineEdit>("txtCoins")->text(), QStringLiteral("12"));
            EXPECT_EQ(control<QLineEdit>("txtBonusGameAmount")->text(), QStringLiteral("8"));
        } else {
            EXPECT_THAT(state.changes(), ElementsAre(Pair(Coins, 77), Pair(Bonus, 8)));
            EXPECT_EQ(control<QLineEdit>("txtLives")->text(), QStringLiteral("5")) << "the edit is dropped";
            EXPECT_EQ(control<QLineEdit>("txtCoins")->text(), QStringLiteral("77")) << "the newer value shows";
            EXPECT_EQ(control<QLineEdit>("txtBonusGameAmount")->text(), QStringLiteral("8"));
        }
    }
}

// Every byte the window shows, changed by another program since the load,
// makes Save ask (and, answered as Return answers, write nothing); a byte
// it does not show (Mario's copies in a state made in a level, a flag, any
// other) does not. The states are made in a level with a blue Yoshi along,
// so the window shows the live bytes.
TEST_F(EditorWindowSafetyTest, EveryShownByteAndOnlyThoseIsComparedBeforeSaving)
{
    struct Case {
        const char* what;
        int offset;
        unsigned char newer;
        bool asks;
        unsigned char after;  // without a question: the byte after the save
        const char* list = nullptr;  // a list also changed before the save,
        const char* caption = nullptr;  // to the item with this caption
    };
    const Case cases[] = {
        {"time, hundreds", 6980, 4, true, 4},
        {"time, tens", 6981, 1, true, 1},
        {"time, units", 6982, 1, true, 1},
        {"levels passed", 11073, 13, true, 13},
        {"lives", Lives, 6, true, 6},
        {"coins", Coins, 11, true, 11},
        {"Mario's type", 3116, 2, true, 2},
        {"bonus games", Bonus, 8, true, 8},
        {"brightness", 6593, 14, true, 14},
        {"spare item", 6613, 3, true, 3},
        {"Yoshi", 8154, 8, true, 8},
        {"Yoshi comes along no more", 6612, 0, true, 0},
        // A copy is not compared: a save writes the window's value into it
        // when the user changed the field, and leaves it otherwise.
        {"Mario's type, Mario's copy", 6603, 2, false, 2},
        {"Mario's type, Mario's copy, the type changed", 6603, 2, false, 0, "cbMarioType", "Μικρός Mario"},
        {"spare item, Mario's copy", 6607, 3, false, 3},
        {"spare item, Mario's copy, the item changed", 6607, 3, false, 0, "cbSpareItem", "Τίποτα"},
        {"Yoshi, Mario's copy", 6605, 8, false, 8},
        {"red blocks", RedBlocks, 1, false, 1},
        {"a byte of no field", 100, 0x55, false, 0x55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StateFile state(ValidFields({{YoshiCarried, 6}, {YoshiColour, 6}}));
        open(state.path());
        ASSERT_TRUE(TMessageBox::takeShown().isEmpty());
        type("txtBonusGameAmount", "33");
        if (c.list)
            choose(c.list, QString::fromUtf8(c.caption));
        std::string content = StateFile::Read(state.path());
        content[static_cast<std::size_t>(c.offset)] = static_cast<char>(c.newer);
        StateFile::Write(state.path(), content);
        click("cmdSave");
        const auto boxes = TMessageBox::takeShown();
        if (c.asks) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].text, ChangedQuestion);
            EXPECT_THAT(state.changes(), ElementsAre(Pair(c.offset, c.newer))) << "written without a yes";
        } else {
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_EQ(static_cast<unsigned char>(StateFile::Read(state.path()).at(Bonus)), 33);
            EXPECT_EQ(static_cast<unsigned char>(StateFile::Read(state.path()).at(c.offset)), c.after);
        }
    }
}

TEST_F(EditorWindowSafetyTest, NoQuestionWhenOnlyTheWindowChangedOrForAFlag)
{
    StateFile state(ValidFields({{Lives, 5}, {Coins, 10}}));
    open(state.path());
    type("txtLives", "9");
    click("cmdSave");
    EXPECT_TRUE(TMessageBox::takeShown().isEmpty());
    EXPECT_THAT(state.changes(), ElementsAre(Pair(LivesCopy, 9), Pair(Lives, 9)));

    // What the save wrote is what the window now knows: no question next time.
    type("txtCoins", "11");
    click("cmdSave");
    EXPECT_TRUE(TMessageBox::takeShown().isEmpty());
    EXPECT_THAT(state.changes(), ElementsAre(Pair(LivesCopy, 9), Pair(CoinsCopy, 11), Pair(Lives, 9), Pair(Coins, 11)));

    // A byte the window does not show (the second Mario copy) changing is no reason to ask;
    // a flag command never asks.
    std::string content = StateFile::Read(state.path());
    content[MarioTypeCopy] = 3;
    content[Coins] = 50;
    StateFile::Write(state.path(), content);
    click("cmdYellowBlocks");
    const auto boxes = TMessageBox::takeShown();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].icon, QMessageBox::NoIcon);
}

// ------------------------------------------------------------------------
// Beside other programs and from any folder.

// The test's own action at one named step of a command (the state layer's
// seam).
std::function<void(SaveState::CommandStep, int)> stepAction;

void RunStepAction(SaveState::CommandStep step, int index)
{
    if (stepAction)
        stepAction(step, index);
}

// The current folder for as long as the object lives.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

// Opened by a name relative to the current folder, the state is the one the
// Open dialog starts at: "Άνοιγμα" then Return opens it again, and Save
// writes into it, not into a file of the same name in the current folder.
TEST_F(EditorWindowSafetyTest, TheDialogAfterARelativeNameReopensTheSameState)
{
    StateFile holder({}, "unused");
    fs::create_directories(holder.folder() / "states");
    fs::create_directories(holder.folder() / "rel" / "other");
    const fs::path state = holder.folder() / "states" / "smw.000";
    const fs::path decoy = holder.folder() / "rel" / "other" / "smw.000";
    StateFile::Write(state, StateFile::Content(ValidFields({{Lives, 5}})));
    StateFile::Write(decoy, StateFile::Content(ValidFields({{Lives, 6}})));
    const std::string decoyBefore = StateFile::Read(decoy);

    InFolder here(holder.folder() / "rel" / "other");
    editor->OpenStateFile("../../states/smw.000");
    ASSERT_TRUE(TMessageBox::takeShown().isEmpty());
    EXPECT_EQ(control<QLineEdit>("txtLives")->text(), QStringLiteral("5"));

    // The real dialog, confirmed with Return as it opens.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
    });
    click("cmdLoad");
    EXPECT_TRUE(TMessageBox::takeShown().isEmpty());
    EXPECT_EQ(editor->stateFile(), state);
    EXPECT_EQ(control<QLineEdit>("txtLives")->text(), QStringLiteral("5"));
    type("txtLives", "9");
    click("cmdSave");
    EXPECT_TRUE(TMessageBox::takeShown().isEmpty());
    EXPECT_EQ(static_cast<unsigned char>(StateFile::Read(state).at(Lives)), 9);
    EXPECT_TRUE(StateFile::Read(decoy) == decoyBefore) << "the file of the same name was written";
}

// Another program renames a new state over the name between the open of a
// save written in place and its first write: the save says so, the file it
// had opened gets nothing, and the window shows what the name leads to now.
TEST_F(EditorWindowSafetyTest, AStateRenamedOverTheNameDuringASaveIsReportedAndShown)
{
    SaveState::SetCommandStepHook(RunStepAction);
    StateFile state(ValidFields({{Lives, 5}}));
    open(state.path());
    type("txtLives", "9");
    const std::string other = StateFile::Content(ValidFields({{Lives, 7}}));
    stepAction = [&](SaveState::CommandStep step, int index) {
        if (step != SaveState::CommandStep::Write || index != 0)
            return;
        StateFile::Write(state.folder() / "other.zst", other);
        fs::rename(state.folder() / "other.zst", state.path());
    };
    click("cmdSave");
    stepAction = nullptr;
    SaveState::SetCommandStepHook(nullptr);
    expectError(QStringLiteral("The file %1 was replaced by another file during the save; nothing was written into "
                               "either.")
                    .arg(QPath(state.path())));
    EXPECT_TRUE(StateFile::Read(state.path()) == other) << "what took the name was written";
    EXPECT_EQ(control<QLineEdit>("txtLives")->text(), QStringLiteral("7"));
}

// One editor process, run as the test runs the two-editor race: starts on
// the state, types value into the lives and coins boxes, saves on "go"; its
// standard output and status afterwards.
struct RacerRun {
    QByteArray output;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
};

QProcess* StartRacer(const fs::path& state, const char* value, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    auto* racer = new QProcess;
    racer->setProgram(QStringLiteral(KESTROVE_SAVE_RACER));
    racer->setArguments({QPath(state), QLatin1String(value)});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    racer->setProcessEnvironment(environment);
    // The program alone decides what SIGXFSZ does: it starts with the
    // system's default, whatever this test process does with it.
    racer->setChildProcessModifier([fileSizeLimit] {
        ::signal(SIGXFSZ, SIG_DFL);
        if (fileSizeLimit != RLIM_INFINITY) {
            rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
    racer->start();
    return racer;
}

// A work RAM of the game's, so that a save asks nothing about another game.
FormatBuilders::Bytes GameRam()
{
    FormatBuilders::Bytes ram = FormatBuilders::TestRam(3);
    MakeGameLike(ram, 0);
    return ram;
}

// Waits for "ready".
void AwaitReady(QProcess& racer)
{
    ASSERT_TRUE(racer.waitForStarted(-1));
    while (!racer.canReadLine())
        ASSERT_TRUE(racer.waitForReadyRead(-1)) << racer.readAllStandardError().toStdString();
    ASSERT_EQ(racer.readLine().trimmed(), QByteArray("ready"));
}

RacerRun Finish(QProcess& racer)
{
    RacerRun run;
    racer.waitForFinished(-1);
    run.output = racer.readAllStandardOutput().trimmed();
    run.status = racer.exitStatus();
    run.code = racer.exitCode();
    return run;
}

std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file-size limit below what the save writes (ulimit -f, as a full
// disk): the editor process shows the error and goes on, the state is as it
// was, nothing is left beside it; for a state written in place and for one
// written anew. The first thing a save writes is the backup of the whole
// state, which meets a limit below the state's size first: nothing is then
// written into the state (the state's own writes under a limit, in place:
// CommandFileTest).
TEST(EditorProcess, AFileSizeLimitIsAnErrorNotTheEnd)
{
    struct Case {
        const char* what;
        const char* fileName;
        std::string content;
        rlim_t limit;
        // The start of the one box shown.
        const char* error;
    };
    const FormatBuilders::Bytes gzip = FormatBuilders::Snes9xFile(GameRam(), 12, true);
    const Case cases[] = {
        // The 275 KB backup meets the limit before the state is touched.
        {"ZSNES, in place", "mario.zst", StateFile::Content(ValidFields({{Lives, 5}})), 6000,
         "Δεν έγινε αντίγραφο ασφαλείας του αρχείου, και τίποτα δεν γράφτηκε σε αυτό:"},
        // The gzip file (4 KB) meets the limit at its backup too: nothing
        // is written into it (the replacement under a limit: ReplaceTest).
        {"Snes9x gzip, anew", "mario.000", std::string(gzip.begin(), gzip.end()), 2048,
         "Δεν έγινε αντίγραφο ασφαλείας του αρχείου, και τίποτα δεν γράφτηκε σε αυτό:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StateFile holder({}, "unused");
        fs::remove(holder.path());
        const fs::path state = holder.folder() / c.fileName;
        StateFile::Write(state, c.content);
        std::unique_ptr<QProcess> racer(StartRacer(state, "42", c.limit));
        AwaitReady(*racer);
        racer->write("go\n");
        const RacerRun run = Finish(*racer);
        EXPECT_EQ(run.status, QProcess::NormalExit) << "ended by a signal";
        EXPECT_EQ(run.code, 0);
        EXPECT_TRUE(run.output.startsWith(QString::fromUtf8(c.error).toUtf8())) << run.output.toStdString();
        EXPECT_TRUE(StateFile::Read(state) == c.content) << "the state changed";
        EXPECT_EQ(Entries(holder.folder()), std::vector<std::string>{c.fileName});
    }
}

// Two editor processes save the same compressed state at the same moment,
// many times over: one saves, the other waits for it and then asks; none
// says the state cannot be opened.
TEST(EditorProcess, TwoEditorsOnACompressedStateOneSavesTheOtherAsks)
{
    const int rounds = 40;
    const std::size_t ramOffset = 68136;
    const FormatBuilders::Bytes original = FormatBuilders::Snes9xFile(GameRam(), 12, true);
    int firstWon = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        StateFile holder({}, "unused");
        const fs::path state = holder.folder() / "mario.000";
        StateFile::Write(state, std::string(original.begin(), original.end()));
        const char* values[2] = {"11", "22"};
        std::unique_ptr<QProcess> racers[2] = {std::unique_ptr<QProcess>(StartRacer(state, values[0])),
                                               std::unique_ptr<QProcess>(StartRacer(state, values[1]))};
        for (auto& racer : racers)
            AwaitReady(*racer);
        for (auto& racer : racers)
            racer->write("go\n");
        QByteArray results[2];
        for (int i = 0; i < 2; ++i) {
            const RacerRun run = Finish(*racers[i]);
            ASSERT_EQ(run.code, 0);
            results[i] = run.output;
        }
        const int saved = (results[0] == "saved") + (results[1] == "saved");
        ASSERT_EQ(saved, 1) << results[0].toStdString() << " / " << results[1].toStdString();
        const int winner = results[0] == "saved" ? 0 : 1;
        EXPECT_EQ(results[1 - winner], QByteArray("asked"));
        firstWon += winner == 0;
        const std::string now = StateFile::Read(state);
        const FormatBuilders::Bytes decoded = FormatBuilders::Gunzip(FormatBuilders::Bytes(now.begin(), now.end()));
        const int value = winner == 0 ? 11 : 22;
        EXPECT_EQ(decoded.at(ramOffset + 0x0DBE), value);
        EXPECT_EQ(decoded.at(ramOffset + 0x0DBF), value);
    }
    RecordProperty("first editor won", firstWon);
}

}  // namespace
