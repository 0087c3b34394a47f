// Each command of the editor works on one file: the one it checked. The
// file swapped while the question is open, a save that fails part-way, two
// editors saving at once, and the states of every emulator Kestrove knows,
// opened through the dialog, a drop and the command line.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <cctype>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tuple>

#include <sys/stat.h>

#include "editor/EditorWindow.h"
#include "editor/Startup.h"
#include "platform/FlatComboBox.h"
#include "platform/FlatSpinEdit.h"
#include "platform/MessageBoxes.h"
#include "state/CommandFile.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FormatBuilders.h"
#include "tests/support/GameLike.h"
#include "tests/support/StateFile.h"

using ::testing::ElementsAre;
using ::testing::Pair;
namespace fs = std::filesystem;

namespace {

using Fields = std::map<std::int32_t, unsigned char>;
using FormatBuilders::Bytes;

// Live bytes and Mario's copies (the states are made in a level in Mario's
// turn).
using Samples::ZsnesOffset::Coins;
using Samples::ZsnesOffset::CoinsCopy;
using Samples::ZsnesOffset::Lives;
using Samples::ZsnesOffset::LivesCopy;

// The test's own action at one named step of a command (the state layer's
// seam), reset after each test.
std::function<void(SaveState::CommandStep, int)> stepAction;

void RunStepAction(SaveState::CommandStep step, int index)
{
    if (stepAction)
        stepAction(step, index);
}

class EditorWindowOneFileTest : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        SaveState::SetCommandStepHook(RunStepAction);
    }
    void TearDown() override
    {
        SaveState::SetCommandStepHook(nullptr);
        stepAction = nullptr;
        EditorFixture::TearDown();
    }
    QString text(const char* box) { return control<QLineEdit>(box)->text(); }
    // The texts of the boxes shown since the last call.
    QStringList shown()
    {
        QStringList texts;
        for (const TMessageBox::Shown& box : TMessageBox::takeShown())
            texts << box.text;
        return texts;
    }
};

// While the question is open another program swaps, removes or changes the
// file. After "Ναι" the file is held and checked again: a swapped name is
// refused as changed meanwhile and the file swapped in gets nothing; a value changed once more
// is asked about again; only then are the window's values written.
TEST_F(EditorWindowOneFileTest, WhatHappensWhileTheQuestionIsOpenIsCheckedAfterIt)
{
    struct Case {
        const char* what;
        std::function<void(StateFile&)> meanwhile;
        QStringList boxes;  // %1: the state's name
        std::optional<Fields> stateChanges;  // none: the state file is gone
    };
    const QString cannotOpen = QStringLiteral("Cannot open file %1.");
    const Case cases[] = {
        {"nothing",
         [](StateFile&) {},
         {ChangedQuestion},
         Fields{{LivesCopy, 9}, {CoinsCopy, 12}, {Lives, 9}, {Coins, 12}}},
        {"a text file renamed over it",
         [](StateFile& s) {
             StateFile::Write(s.folder() / "notes.txt", "shopping list\n");
             fs::rename(s.folder() / "notes.txt", s.path());
         },
         {ChangedQuestion, QStringLiteral("Το αρχείο %1 άλλαξε όσο ήταν ανοιχτή η ερώτηση.")},
         std::nullopt},
        {"another state renamed over it",
         [](StateFile& s) {
             StateFile::Write(s.folder() / "other.zst", StateFile::Content(ValidFields({})));
             fs::rename(s.folder() / "other.zst", s.path());
         },
         {ChangedQuestion, QStringLiteral("Το αρχείο %1 άλλαξε όσο ήταν ανοιχτή η ερώτηση.")},
         std::nullopt},
        {"removed", [](StateFile& s) { fs::remove(s.path()); }, {ChangedQuestion, cannotOpen}, std::nullopt},
        {"the coins changed once more",
         [](StateFile& s) {
             std::string content = StateFile::Read(s.path());
             content[Coins] = 78;
             StateFile::Write(s.path(), content);
             TMessageBox::setOnNextQuestion([] { TMessageBox::setNextAnswer(true); });
         },
         {ChangedQuestion, ChangedQuestion},
         Fields{{LivesCopy, 9}, {CoinsCopy, 12}, {Lives, 9}, {Coins, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StateFile state(ValidFields({{Lives, 5}, {Coins, 10}}));
        open(state.path());
        type("txtLives", "9");
        type("txtCoins", "12");
        // The emulator saved into the slot after the window loaded it.
        std::string newer = StateFile::Content(ValidFields({{Lives, 5}, {Coins, 77}}));
        StateFile::Write(state.path(), newer);
        TMessageBox::setOnNextQuestion([&] { c.meanwhile(state); });
        TMessageBox::setNextAnswer(true);
        click("cmdSave");

        QStringList expected;
        for (const QString& box : c.boxes)
            expected << (box.contains(QLatin1String("%1")) ? box.arg(QPath(state.path())) : box);
        EXPECT_EQ(shown(), expected);
        if (c.stateChanges) {
            // The coins are as the window shows them: the window's values
            // win (in Mario's copies too).
            EXPECT_EQ(state.changes(), *c.stateChanges);
        } else if (fs::exists(state.path())) {
            // What was swapped in is as it was put there.
            const std::string now = StateFile::Read(state.path());
            EXPECT_TRUE(now == "shopping list\n" || now == StateFile::Content(ValidFields({}))) << "written into";
        }
        TMessageBox::setOnNextQuestion({});
    }
}

// "Όχι": nothing is written, and the window shows what the file holds now,
// also when that changed again while the question was open.
TEST_F(EditorWindowOneFileTest, NoShowsTheValuesTheFileHoldsAfterTheQuestion)
{
    StateFile state(ValidFields({{Lives, 5}, {Coins, 10}}));
    open(state.path());
    type("txtLives", "9");
    StateFile::Write(state.path(), StateFile::Content(ValidFields({{Lives, 5}, {Coins, 77}})));
    TMessageBox::setOnNextQuestion([&] {
        StateFile::Write(state.path(), StateFile::Content(ValidFields({{Lives, 6}, {Coins, 78}})));
    });
    TMessageBox::setNextAnswer(false);
    click("cmdSave");
    EXPECT_EQ(shown(), QStringList{ChangedQuestion});
    EXPECT_THAT(state.changes(), ElementsAre(Pair(Lives, 6), Pair(Coins, 78)));
    EXPECT_EQ(text("txtLives"), QStringLiteral("6"));
    EXPECT_EQ(text("txtCoins"), QStringLiteral("78"));
}

// A save whose writes fail part-way (a file-size limit makes the write at
// each field fail, as a full disk does) shows the error and leaves the
// file all old; the next save asks nothing about the editor's own attempt
// and writes. Where the old bytes cannot be put back, the error says the
// file may be incomplete, and still the next save does not ask.
TEST_F(EditorWindowOneFileTest, ASaveThatFailsPartWayIsAllOrNothingAndNeverAsksAfterwards)
{
    FileSizeLimit limit;
    // The save's writes in order (the field table's order; each field's
    // live byte, then Mario's copy or the progress image's), by offset:
    // time, levels passed and image copy, lives and copy, coins and copy,
    // Mario type and copy, bonus games, brightness, spare item and copy,
    // Yoshi (in a level: along, then his colour). Every field is edited, so
    // that every one is written.
    using namespace Samples::ZsnesOffset;
    const std::int32_t offsets[] = {TimeHundreds, TimeTens,      TimeUnits, LevelsPassed, LevelsPassedCopy, Lives,
                                    LivesCopy,    Coins,         CoinsCopy, MarioType,    MarioTypeCopy,    BonusGames,
                                    Brightness,   SpareItemCopy, SpareItem, YoshiCarried, YoshiColour};
    for (const bool restorable : {true, false}) {
        for (std::size_t failing = 1; failing < std::size(offsets); ++failing) {
            SCOPED_TRACE((restorable ? "restorable, write " : "not restorable, write ") + std::to_string(failing));
            StateFile state(ValidFields({}));
            open(state.path());
            for (const char* box : {"txtLives", "txtCoins", "txtNumOfLevelsComp", "txtBonusGameAmount"})
                type(box, "42");
            type("txtTime", "123");
            control<TFlatSpinEditInteger>("txtBrightness")->setValue(9);
            control<TFlatComboBox>("cbMarioType")->setItemIndex(3);
            control<TFlatComboBox>("cbSpareItem")->setItemIndex(4);
            control<TFlatComboBox>("cbYoshi")->setItemIndex(4);
            stepAction = [&](SaveState::CommandStep step, int index) {
                if (step == SaveState::CommandStep::Write && index == static_cast<int>(failing))
                    limit.Set(static_cast<rlim_t>(offsets[failing]));
                if (step == SaveState::CommandStep::Restore && restorable)
                    limit.Lift();
                if (step == SaveState::CommandStep::Restore && !restorable)
                    limit.Set(0);
            };
            click("cmdSave");
            stepAction = nullptr;
            limit.Lift();
            if (restorable) {
                EXPECT_EQ(shown(), QStringList{QStringLiteral("Stream write error.")});
                EXPECT_TRUE(state.changes().empty()) << "some fields new, others old";
            } else {
                EXPECT_EQ(
                    shown(),
                    QStringList{
                        QStringLiteral("Stream write error: the file %1 may be incomplete.").arg(QPath(state.path()))});
            }
            EXPECT_EQ(text("txtLives"), QStringLiteral("42")) << "the edits stay in the window";
            click("cmdSave");
            EXPECT_TRUE(shown().isEmpty()) << "asked about its own attempt";
            EXPECT_EQ(state.changes().at(Lives), 42);
            EXPECT_EQ(state.changes().at(6982), 3);
        }
    }
}

// Two editor processes save the same state at the same moment, many times
// over: each round one saves and the other asks (and, answered with the
// default, writes nothing), never both save silently, never a mix.
TEST(TwoEditors, SavingAtOnceOneSavesTheOtherAsks)
{
    const int rounds = 40;
    int firstWon = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        StateFile state(ValidFields({}));
        QProcess racers[2];
        const char* values[2] = {"11", "22"};
        for (int i = 0; i < 2; ++i) {
            racers[i].setProgram(QStringLiteral(KESTROVE_SAVE_RACER));
            racers[i].setArguments({QPath(state.path()), QLatin1String(values[i])});
            racers[i].setProcessChannelMode(QProcess::SeparateChannels);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            racers[i].setProcessEnvironment(environment);
            racers[i].start();
        }
        // Both have loaded the state and wait at the line.
        for (QProcess& racer : racers) {
            ASSERT_TRUE(racer.waitForStarted(-1));
            while (!racer.canReadLine())
                ASSERT_TRUE(racer.waitForReadyRead(-1)) << racer.readAllStandardError().toStdString();
            ASSERT_EQ(racer.readLine().trimmed(), QByteArray("ready"));
        }
        for (QProcess& racer : racers)
            racer.write("go\n");
        QByteArray results[2];
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(racers[i].waitForFinished(-1));
            results[i] = racers[i].readAllStandardOutput().trimmed();
            ASSERT_EQ(racers[i].exitCode(), 0) << racers[i].readAllStandardError().toStdString();
        }
        const int saved = (results[0] == "saved") + (results[1] == "saved");
        ASSERT_EQ(saved, 1) << results[0].toStdString() << " / " << results[1].toStdString();
        const int winner = results[0] == "saved" ? 0 : 1;
        EXPECT_EQ(results[1 - winner], QByteArray("asked"));
        firstWon += winner == 0;
        // The winner's values, all of them (in Mario's copies too).
        const auto changes = state.changes();
        const int value = winner == 0 ? 11 : 22;
        EXPECT_THAT(changes, ElementsAre(Pair(LivesCopy, value), Pair(CoinsCopy, value), Pair(Lives, value),
                                         Pair(Coins, value)));
    }
    RecordProperty("first editor won", firstWon);
}

// ------------------------------------------------------------------------
// The states of every emulator, in the same window.

struct Kind {
    const char* name;
    const char* fileName;
    std::function<Bytes(const Bytes& ram)> build;
    std::function<Bytes(const Bytes& file)> decode;
    std::size_t ramOffset;  // in the decoded content
};

Bytes Same(const Bytes& file)
{
    return file;
}

const Kind Kinds[] = {
    {"Snes9x v12 gzip", "Super Mario World.000", [](const Bytes& r) { return FormatBuilders::Snes9xFile(r, 12, true); },
     FormatBuilders::Gunzip, 68136},
    {"Snes9x v11 plain", "smw.frz", [](const Bytes& r) { return FormatBuilders::Snes9xFile(r, 11, false); }, Same,
     68112},
    {"RetroArch Snes9x core RZIP", "Super Mario World.state",
     [](const Bytes& r) { return FormatBuilders::RetroArchFile(FormatBuilders::Snes9xStream(r, 12), true); },
     FormatBuilders::Unrzip, 16 + 68136},
    {"RetroArch bsnes-mercury Accuracy 2 KiB RZIP", "Super Mario World.state1",
     [](const Bytes& r) {
         return FormatBuilders::RetroArchFile(
             FormatBuilders::MercuryState(FormatBuilders::MercuryProfile::Accuracy, 2048, r), true);
     },
     FormatBuilders::Unrzip, 16 + 10915 + 2048},
    {"RetroArch bsnes-mercury Performance 8 KiB bare core state", "smw.state.auto",
     [](const Bytes& r) { return FormatBuilders::MercuryState(FormatBuilders::MercuryProfile::Performance, 8192, r); },
     Same, 10915 + 8192},
    {"Mednafen snes_faust gzip", "Super Mario World.mc0",
     [](const Bytes& r) { return FormatBuilders::MednafenFaustFile(r, true); }, FormatBuilders::Gunzip, 172124},
    {"Mednafen snes plain", "smw.mca", [](const Bytes& r) { return FormatBuilders::MednafenSnesFile(r, false); }, Same,
     172636},
};

// RAM of the game (made in a level, Mario's turn) with the values the window
// shows known: lives 5, coins 10, time 3 0 0, Mario with cape (and copy),
// levels 12, bonus 7, brightness 15, flower (and copy), blue Yoshi (along,
// and in Mario's copy).
Bytes KnownRam()
{
    Bytes ram = FormatBuilders::TestRam(9);
    MakeGameLike(ram, 0);
    const std::pair<std::uint32_t, std::uint8_t> values[] = {
        {0x0DBE, 5}, {0x0DBF, 10}, {0x0F31, 3}, {0x0F32, 0}, {0x0F33, 0}, {0x0019, 2}, {0x0DB8, 2}, {0x1F2E, 12},
        {0x0F48, 7}, {0x0DAE, 15}, {0x0DBC, 2}, {0x0DC2, 2}, {0x0DBA, 6}, {0x0DC1, 6}, {0x13C7, 6}};
    for (const auto& [address, value] : values)
        ram[address] = value;
    return ram;
}

enum class Way { Dialog, Drop, CommandLine };

class EditorWindowFormatsTest : public EditorWindowOneFileTest {
protected:
    void openBy(Way way, const fs::path& file)
    {
        switch (way) {
        case Way::Dialog:
            open(file);
            break;
        case Way::Drop: {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(QPath(file))});
            QWindow* window = editor->windowHandle();
            const QPoint at = control("lblCoins")->mapTo(editor.get(), QPoint(2, 2));
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &enter);
            QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &move);
            ASSERT_TRUE(move.isAccepted());
            QDropEvent dropped(QPointF(at), move.dropAction(), &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &dropped);
            break;
        }
        case Way::CommandLine:
            OpenWhenShown(editor.get(), file);
            QCoreApplication::processEvents();
            break;
        }
    }
};

// gtest's messages name the kind.
void PrintTo(const Kind& kind, std::ostream* out)
{
    *out << kind.name;
}

// A sample's name for gtest (letters and digits only).
std::string TestName(const char* name)
{
    std::string result;
    for (const char* c = name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            result += *c;
    return result;
}

// Each emulator's state opened each way shows its values; edited and
// saved, the file holds every edited byte where that emulator keeps the
// RAM, the same compression, and every other byte as it was.
class EveryWayOfOpening : public EditorWindowFormatsTest,
                          public ::testing::WithParamInterface<std::tuple<Kind, Way>> {};

TEST_P(EveryWayOfOpening, EveryEmulatorsStateOpensEditsAndSaves)
{
    const auto& [kind, way] = GetParam();
    TemporaryFolder holder;
    const fs::path file = holder.path() / kind.fileName;
    const Bytes original = kind.build(KnownRam());
    StateFile::Write(file, std::string(original.begin(), original.end()));
    ::chmod(file.c_str(), 0640);
    openBy(way, file);
    ASSERT_EQ(shown(), QStringList{});
    EXPECT_EQ(editor->stateFile(), file);
    EXPECT_EQ(text("txtLives"), QStringLiteral("5"));
    EXPECT_EQ(text("txtCoins"), QStringLiteral("10"));
    EXPECT_EQ(text("txtTime"), QStringLiteral("300"));
    EXPECT_EQ(text("txtNumOfLevelsComp"), QStringLiteral("12"));
    EXPECT_EQ(text("txtBonusGameAmount"), QStringLiteral("7"));
    EXPECT_EQ(control<TFlatComboBox>("cbMarioType")->itemIndex(), 2);
    EXPECT_EQ(control<TFlatComboBox>("cbSpareItem")->itemIndex(), 2);
    EXPECT_EQ(control<TFlatComboBox>("cbYoshi")->itemIndex(), 2);
    EXPECT_EQ(control<TFlatSpinEditInteger>("txtBrightness")->value(), 15);

    type("txtLives", "99");
    type("txtCoins", "42");
    type("txtTime", "57");
    control<TFlatComboBox>("cbYoshi")->setItemIndex(4);
    control<TFlatComboBox>("cbMarioType")->setItemIndex(3);
    click("cmdSave");
    click("cmdBlueBlocks");
    ASSERT_EQ(shown(), QStringList{QStringLiteral(" Τα μπλε block ενεργοποιήθηκαν  ")});
    EXPECT_EQ(text("txtTime"), QStringLiteral("057"));

    const std::string now = StateFile::Read(file);
    const Bytes nowBytes(now.begin(), now.end());
    Bytes expected = kind.decode(original);
    // Made in a level in Mario's turn: each edit into the live byte
    // and Mario's copy; Yoshi along ($0DC1), his colour ($13C7) and
    // Mario's copy ($0DBA); the blue blocks and their progress image copy.
    const std::pair<std::uint32_t, std::uint8_t> edits[] = {
        {0x0DBE, 99}, {0x0DB4, 99}, {0x0DBF, 42}, {0x0DB6, 42}, {0x0F31, 0}, {0x0F32, 5}, {0x0F33, 7},
        {0x0DC1, 10}, {0x13C7, 10}, {0x0DBA, 10}, {0x0019, 3},  {0x0DB8, 3}, {0x1F29, 1}, {0x1FD0, 1}};
    for (const auto& [address, value] : edits)
        expected[kind.ramOffset + address] = value;
    EXPECT_EQ(kind.decode(nowBytes), expected);
    ASSERT_GE(nowBytes.size(), 8u);
    EXPECT_TRUE(std::equal(nowBytes.begin(), nowBytes.begin() + 8, original.begin())) << "container changed";
    struct stat status;
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryWayOfOpening,
                         ::testing::Combine(::testing::ValuesIn(Kinds),
                                            ::testing::Values(Way::Dialog, Way::Drop, Way::CommandLine)),
                         [](const ::testing::TestParamInfo<std::tuple<Kind, Way>>& info) {
                             const Way way = std::get<1>(info.param);
                             return TestName(std::get<0>(info.param).name) + (way == Way::Dialog ? "Dialog"
                                                                              : way == Way::Drop ? "Drop"
                                                                                                 : "CommandLine");
                         });

// The emulator saves into the slot after the window loaded it, whatever
// the emulator: Save asks, and "Όχι" shows the newer value with nothing
// written; "Ναι" writes the window's values over it.
class EveryAnswer : public EditorWindowFormatsTest, public ::testing::WithParamInterface<std::tuple<Kind, bool>> {};

TEST_P(EveryAnswer, EveryEmulatorsNewerValuesAreAskedAbout)
{
    const auto& [kind, yes] = GetParam();
    TemporaryFolder holder;
    const fs::path file = holder.path() / kind.fileName;
    const auto write = [&file](const Bytes& bytes) { StateFile::Write(file, std::string(bytes.begin(), bytes.end())); };
    write(kind.build(KnownRam()));
    open(file);
    type("txtLives", "9");
    type("txtCoins", "12");
    Bytes newer = KnownRam();
    newer[0x0DBF] = 77;  // coins
    const Bytes emulatorsFile = kind.build(newer);
    write(emulatorsFile);
    TMessageBox::setNextAnswer(yes);
    click("cmdSave");
    EXPECT_EQ(shown(), QStringList{ChangedQuestion});
    const std::string now = StateFile::Read(file);
    const Bytes decoded = kind.decode(Bytes(now.begin(), now.end()));
    if (yes) {
        EXPECT_EQ(decoded[kind.ramOffset + 0x0DBE], 9);
        EXPECT_EQ(decoded[kind.ramOffset + 0x0DB4], 9) << "Mario's copy";
        EXPECT_EQ(decoded[kind.ramOffset + 0x0DBF], 12) << "the window's coins";
        EXPECT_EQ(decoded[kind.ramOffset + 0x0DB6], 12) << "Mario's copy";
    } else {
        EXPECT_EQ(Bytes(now.begin(), now.end()), emulatorsFile) << "written";
        EXPECT_EQ(text("txtCoins"), QStringLiteral("77"));
        EXPECT_EQ(text("txtLives"), QStringLiteral("5"));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryAnswer, ::testing::Combine(::testing::ValuesIn(Kinds), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Kind, bool>>& info) {
                             return TestName(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Yes" : "No");
                         });

// A damaged state of each compressed kind (cut short, so its compressed
// data ends early) is refused by name at Open and left as it was.
class EveryDamagedKind : public EditorWindowFormatsTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(EveryDamagedKind, ADamagedStateIsRefusedAndLeftAsItWas)
{
    const Kind& kind = GetParam();
    TemporaryFolder holder;
    const fs::path file = holder.path() / kind.fileName;
    Bytes bytes = kind.build(KnownRam());
    bytes.resize(bytes.size() / 2);
    const std::string content(bytes.begin(), bytes.end());
    StateFile::Write(file, content);
    open(file);
    EXPECT_EQ(shown(), QStringList{NotAStateMessage(file)});
    EXPECT_TRUE(editor->stateFile().empty());
    EXPECT_EQ(StateFile::Read(file), content);
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryDamagedKind, ::testing::ValuesIn(Kinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return TestName(info.param.name); });

}  // namespace
