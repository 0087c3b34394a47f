// What a player meets around a command: where the focus goes after an
// open, the note every save leaves, edits kept until something is written,
// the window showing what the file holds after a save, the keys every
// editor has, and a change on disk that never gets in the way of typing.

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileSystemWatcher>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor/EditorWindow.h"
#include "platform/Command.h"
#include "platform/FlatComboBox.h"
#include "platform/MessageBoxes.h"
#include "platform/OpenDialog.h"
#include "state/Backups.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/SampleStates.h"
#include "tests/support/StateFile.h"

namespace {

namespace fs = std::filesystem;
namespace Z = Samples::ZsnesOffset;

const QString NothingChanged = QStringLiteral("Καμία αλλαγή· δεν γράφτηκε τίποτα.");
const QString NothingWritten = QStringLiteral("Δεν γράφτηκε τίποτα.");
const QString CloseQuestion = QStringLiteral("Οι αλλαγές δεν αποθηκεύτηκαν. Να κλείσει το Kestrove;");

class EditorWindowFeedbackTest : public EditorFixture {
protected:
    QLabel* note() { return control<QLabel>("lblNote"); }
    QLineEdit* edit(const char* name) { return control<QLineEdit>(name); }
    // Whether closing the window now asks first (the question answered no).
    bool closeAsks()
    {
        TMessageBox::takeShown();
        TMessageBox::setNextAnswer(false);
        const bool closed = editor->close();
        const QList<TMessageBox::Shown> shown = TMessageBox::takeShown();
        if (closed)
            editor->show();
        return !closed && shown.size() == 1 && shown.first().text == CloseQuestion;
    }
    // Writes the state's bytes anew with one byte changed, as an emulator
    // saving into the slot does.
    static void ChangeOnDisk(const StateFile& state, std::int32_t offset, unsigned char value)
    {
        std::string bytes = state.bytes();
        bytes[static_cast<std::size_t>(offset)] = static_cast<char>(value);
        StateFile::Write(state.path(), bytes);
    }
};

// Opened any other way than by the dialog (the command line, the file
// manager, a drop), the focus is on "Ζωές", where Return writes nothing;
// after the dialog it stays on "Άνοιγμα".
TEST_F(EditorWindowFeedbackTest, AnOpenLeavesTheFocusWhereReturnWritesNothing)
{
    struct Case {
        const char* way;
        bool dialog;
        const char* focused;
    };
    const Case cases[] = {{"by name (command line, file manager, drop)", false, "txtLives"},
                          {"by the Open dialog", true, "cmdLoad"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        const StateFile state(ValidFields({}));
        if (c.dialog)
            open(state.path());
        else
            RunCommand([&] { editor->OpenStateFile(state.path()); });
        ASSERT_EQ(editor->stateFile(), state.path());
        EXPECT_EQ(QApplication::focusWidget(), control(c.focused));
        if (!c.dialog) {
            // A Return on "Άνοιγμα" (a fault) would show the dialog: cancelled.
            TOpenDialog::setNextCancel();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_TRUE(state.changes().empty()) << "Return wrote into the state";
            EXPECT_TRUE(TMessageBox::takeShown().isEmpty());
        }
    }
}

// Every Save leaves a sign: a save that changes nothing, and "Όχι" to the
// other-game question, a note; declined, the typed values stay unsaved, so
// that the close still asks.
TEST_F(EditorWindowFeedbackTest, EverySaveLeavesANoteAndADeclinedOneKeepsTheEdits)
{
    const StateFile state(ValidFields({{Z::RedBlocks, 2}}));  // unlike the game's
    open(state.path());
    click("cmdSave");
    EXPECT_EQ(note()->text(), NothingChanged);
    EXPECT_TRUE(TMessageBox::takeShown().isEmpty()) << "nothing to write asks nothing";

    type("txtLives", QStringLiteral("9"));
    TMessageBox::setNextAnswer(false);
    click("cmdSave");
    ASSERT_EQ(TMessageBox::takeShown().size(), 1) << "the other-game question";
    EXPECT_EQ(note()->text(), NothingWritten);
    EXPECT_EQ(edit("txtLives")->text(), QStringLiteral("9"));
    EXPECT_TRUE(state.changes().empty());
    EXPECT_TRUE(closeAsks()) << "the edit is still unsaved";
    EXPECT_FALSE(control("cmdRestore")->isEnabled()) << "nothing was written";

    TMessageBox::setNextAnswer(true);
    click("cmdSave");
    EXPECT_EQ(state.changes().at(Z::Lives), 9);
    EXPECT_FALSE(closeAsks());
}

// Lives typed, coins changed on disk by the emulator, "Ναι": the file gets
// the lives and keeps the emulator's coins, and the window shows both as
// the file holds them.
TEST_F(EditorWindowFeedbackTest, AfterASaveTheWindowShowsWhatTheFileHolds)
{
    const StateFile state(ValidFields({}));
    open(state.path());
    type("txtLives", QStringLiteral("9"));
    ChangeOnDisk(state, Z::Coins, 44);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !note()->text().isEmpty(); })) << "the watcher saw the change";
    TMessageBox::setNextAnswer(true);
    click("cmdSave");
    ASSERT_EQ(TMessageBox::takeShown().size(), 1);
    EXPECT_EQ(state.changes().at(Z::Lives), 9);
    EXPECT_EQ(state.changes().at(Z::Coins), 44);
    EXPECT_EQ(edit("txtLives")->text(), QStringLiteral("9"));
    EXPECT_EQ(edit("txtCoins")->text(), QStringLiteral("44"));
}

// Ctrl+S, Ctrl+O and Ctrl+Q do what their buttons do.
TEST_F(EditorWindowFeedbackTest, TheKeysEveryEditorHas)
{
    const StateFile state(ValidFields({}));
    const StateFile other(ValidFields({{Z::Lives, 3}}), "other.zst");
    const auto press = [this](const char* keys) {
        // A key bound to "Άνοιγμα" by mistake shows no dialog: cancelled.
        if (QString::fromLatin1(keys) != QLatin1String("Ctrl+O"))
            TOpenDialog::setNextCancel();
        QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : editor.get(),
                           QKeySequence(QString::fromLatin1(keys)));
    };

    press("Ctrl+S");
    EXPECT_TRUE(note()->text().isEmpty()) << "Save is not usable before an open";
    TOpenDialog::setNextFileName(QPath(state.path()));
    press("Ctrl+O");
    EXPECT_EQ(editor->stateFile(), state.path());

    type("txtLives", QStringLiteral("8"));
    press("Ctrl+S");
    EXPECT_EQ(state.changes().at(Z::Lives), 8);
    EXPECT_TRUE(note()->text().startsWith(QStringLiteral("Αποθηκεύτηκε στις "))) << note()->text().toStdString();

    TOpenDialog::setNextFileName(QPath(other.path()));
    press("Ctrl+O");
    EXPECT_EQ(editor->stateFile(), other.path());
    EXPECT_EQ(edit("txtLives")->text(), QStringLiteral("3"));

    type("txtCoins", QStringLiteral("1"));
    TMessageBox::setNextAnswer(false);
    press("Ctrl+Q");
    ASSERT_EQ(TMessageBox::takeShown().size(), 1) << "Quit asks as Close does";
    EXPECT_TRUE(editor->isVisible());
    TMessageBox::setNextAnswer(true);
    press("Ctrl+Q");
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(other.changes().empty());
}

// A Yoshi or a spare item chosen in its list is an edit like a typed
// value: the close asks, and a change on disk does not load over it.
TEST_F(EditorWindowFeedbackTest, AnItemChosenInAListIsAnEdit)
{
    for (const char* name : {"cbYoshi", "cbSpareItem", "cbMarioType"}) {
        SCOPED_TRACE(name);
        const StateFile state(ValidFields({}));
        open(state.path());
        ASSERT_FALSE(closeAsks());
        auto* list = control<TFlatComboBox>(name);
        const int chosen = list->itemIndex() == 3 ? 2 : 3;
        list->showPopup();
        const QModelIndex item = list->model()->index(chosen, 0);
        QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, list->view()->visualRect(item).center());
        ASSERT_EQ(list->itemIndex(), chosen);
        EXPECT_TRUE(closeAsks());
        ChangeOnDisk(state, Z::Coins, 77);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return note()->text() == QStringLiteral("Το αρχείο άλλαξε· η Αποθήκευση θα ρωτήσει.");
        })) << note()->text().toStdString();
        EXPECT_EQ(list->itemIndex(), chosen);
        EXPECT_EQ(edit("txtCoins")->text(), QStringLiteral("10"));
    }
}

// A reload by the watcher that lands between a click in a box and the
// typing: the box keeps its text and selection while the user is in it
// (the two-character limit drops nothing), and shows the file's value once
// it is left unedited.
TEST_F(EditorWindowFeedbackTest, AReloadNeverGetsInTheWayOfTyping)
{
    const StateFile state(ValidFields({}));
    open(state.path());
    QLineEdit* lives = edit("txtLives");
    lives->setFocus();
    lives->selectAll();
    ASSERT_EQ(lives->selectedText(), QStringLiteral("5"));
    ChangeOnDisk(state, Z::Lives, 40);
    ChangeOnDisk(state, Z::Coins, 41);
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit("txtCoins")->text() == QStringLiteral("41"); }));
    EXPECT_EQ(lives->text(), QStringLiteral("5"));
    EXPECT_EQ(lives->selectedText(), QStringLiteral("5"));
    TypeText(lives, QStringLiteral("77"));
    EXPECT_EQ(lives->text(), QStringLiteral("77"));

    // Left without typing, the box catches up with the file.
    open(state.path());
    lives->setFocus();
    lives->selectAll();
    ChangeOnDisk(state, Z::Lives, 12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !note()->text().isEmpty(); }));
    EXPECT_EQ(lives->text(), QStringLiteral("40"));
    edit("txtCoins")->setFocus();
    EXPECT_EQ(lives->text(), QStringLiteral("12"));
    EXPECT_FALSE(closeAsks());
}

// "Επαναφορά" becomes usable once Kestrove wrote into the file, and its
// tool tip names where the backups are.
TEST_F(EditorWindowFeedbackTest, RestoreIsUsableOnlyAfterAWrite)
{
    const StateFile state(ValidFields({}));
    open(state.path());
    auto* restore = control<QPushButton>("cmdRestore");
    EXPECT_FALSE(restore->isEnabled());
    click("cmdSave");
    EXPECT_FALSE(restore->isEnabled()) << "nothing changed, nothing written";
    type("txtLives", QStringLiteral("6"));
    click("cmdSave");
    EXPECT_TRUE(restore->isEnabled());
    EXPECT_TRUE(restore->toolTip().contains(
        QDir::toNativeSeparators(QPath(SaveState::Backups::FolderOf(state.path())))))
        << restore->toolTip().toStdString();
}

}  // namespace

namespace {

// The game's battery save: files A and B saved (exits 11 and 22, each a
// pattern of its own with its checksum), file C erased, the rest 0xFF.
std::string BatterySave()
{
    std::string battery(2048, '\xFF');
    const auto put = [&battery](std::size_t offset, std::size_t file, int exits) {
        unsigned sum = 0;
        for (std::size_t i = 0; i < 141; ++i) {
            const auto byte = static_cast<unsigned char>(i == 0x8C ? exits : (i * 7 + file * 31) & 0x3F);
            battery[offset + i] = static_cast<char>(byte);
            sum += byte;
        }
        const unsigned check = (0x5A5Au - sum) & 0xFFFFu;
        battery[offset + 141] = static_cast<char>(check & 0xFF);
        battery[offset + 142] = static_cast<char>(check >> 8);
    };
    put(0x000, 0, 11);
    put(0x1AD, 0, 11);
    put(0x08F, 1, 22);
    put(0x23C, 1, 22);
    std::fill_n(battery.begin() + 0x11E, 143, '\0');
    std::fill_n(battery.begin() + 0x2CB, 143, '\0');
    return battery;
}

// Whether the copy at offset adds up as the game checks it.
bool AddsUp(const std::string& battery, std::size_t offset)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < 141; ++i)
        sum += static_cast<unsigned char>(battery.at(offset + i));
    const unsigned stored = static_cast<unsigned char>(battery.at(offset + 141)) |
                            static_cast<unsigned>(static_cast<unsigned char>(battery.at(offset + 142))) << 8;
    return ((sum + stored) & 0xFFFFu) == 0x5A5Au;
}

}  // namespace

// The battery save in the window: its files in use offered with their
// exits, the one chosen named under the block buttons; only the levels
// passed and the palaces usable, every other value box and the save
// request disabled with the reason; an edit into the file's main copy and
// its backup, both adding up, the other files as they were.
TEST_F(EditorWindowFeedbackTest, TheBatterySaveOpensAndKeepsItsOwnValues)
{
    TemporaryFolder folder;
    const fs::path saves = folder.path() / "retroarch" / "saves";
    fs::create_directories(saves);
    const fs::path file = saves / "smw.srm";
    const std::string original = BatterySave();
    StateFile::Write(file, original);

    TChoiceDialog::setNextChoice(1);
    open(file);
    const QList<TChoiceDialog::Shown> choices = TChoiceDialog::takeShown();
    ASSERT_EQ(choices.size(), 1);
    EXPECT_EQ(choices.first().items, (QStringList{QStringLiteral("Αρχείο A (11)"), QStringLiteral("Αρχείο B (22)")}));
    EXPECT_EQ(control<QLabel>("lblState")->text(),
              QStringLiteral("smw.srm\nRetroArch, αποθήκευση του παιχνιδιού, αρχείο B"));
    EXPECT_EQ(edit("txtNumOfLevelsComp")->text(), QStringLiteral("22"));
    EXPECT_EQ(QApplication::focusWidget(), control("cmdLoad")) << "opened by the dialog";
    TChoiceDialog::setNextChoice(1);
    RunCommand([&] { editor->OpenStateFile(file); });
    EXPECT_EQ(QApplication::focusWidget(), control("txtNumOfLevelsComp")) << "the first box it keeps";
    TChoiceDialog::takeShown();

    const QString notKept = QStringLiteral("Το παιχνίδι δεν κρατά αυτή την τιμή στην αποθήκευσή του.");
    for (const char* name : {"txtLives", "txtCoins", "txtBrightness", "txtTime", "txtBonusGameAmount", "cmdSaveGame"}) {
        EXPECT_FALSE(control(name)->isEnabled()) << name;
        EXPECT_EQ(control(name)->toolTip(), notKept) << name;
    }
    for (const char* name : {"cbMarioType", "cbYoshi", "cbSpareItem"})
        EXPECT_FALSE(control(name)->isEnabled()) << name;
    for (const char* name : {"txtNumOfLevelsComp", "cmdSave", "cmdGreenBlocks", "cmdYellowBlocks", "cmdBlueBlocks",
                             "cmdRedBlocks"})
        EXPECT_TRUE(control(name)->isEnabled()) << name;

    type("txtNumOfLevelsComp", QStringLiteral("96"));
    click("cmdSave");
    click("cmdRedBlocks");
    const QList<TMessageBox::Shown> shown = TMessageBox::takeShown();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().text, QStringLiteral("Τα κόκκινα block ενεργοποιήθηκα"));
    for (const TMessageBox::Shown& box : shown)
        EXPECT_NE(box.icon, QMessageBox::Critical) << box.text.toStdString();
    const std::string now = StateFile::Read(file);
    for (const std::size_t copy : {std::size_t{0x08F}, std::size_t{0x23C}}) {
        EXPECT_EQ(static_cast<unsigned char>(now.at(copy + 0x8C)), 96) << copy;
        EXPECT_EQ(static_cast<unsigned char>(now.at(copy + 0x88)), 1) << "red palace, " << copy;
        EXPECT_TRUE(AddsUp(now, copy)) << copy;
    }
    EXPECT_EQ(now.substr(0, 0x08F), original.substr(0, 0x08F)) << "file A";
    EXPECT_EQ(now.substr(0x1AD, 0x08F), original.substr(0x1AD, 0x08F)) << "file A's backup";
    EXPECT_EQ(now.size(), 2048u);
    EXPECT_EQ(edit("txtNumOfLevelsComp")->text(), QStringLiteral("96"));
}

// What the game would undo is said before the user types: the time box is
// disabled outside a level (its tool tip says why), "Τίποτα" is not offered
// while Mario rides Yoshi; neither is written.
TEST_F(EditorWindowFeedbackTest, WhatTheGameWouldUndoIsNotOffered)
{
    struct Case {
        const char* moment;
        unsigned char mode, riding;
        bool timeUsable, noYoshiUsable;
    };
    const Case cases[] = {{"a level", 0x14, 0, true, true},
                          {"the map", 0x0E, 0, false, true},
                          {"a level on Yoshi", 0x14, 1, true, false},
                          {"the map, the riding mark left over", 0x0E, 1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        const StateFile state(ValidFields({{Z::GameMode, c.mode}, {0xC13 + 0x187A, c.riding}}));
        open(state.path());
        QLineEdit* time = edit("txtTime");
        EXPECT_EQ(time->isEnabled(), c.timeUsable);
        EXPECT_EQ(time->toolTip().isEmpty(), c.timeUsable) << time->toolTip().toStdString();
        auto* yoshi = control<TFlatComboBox>("cbYoshi");
        const auto* items = qobject_cast<QStandardItemModel*>(yoshi->model());
        ASSERT_NE(items, nullptr);
        EXPECT_EQ(items->item(0)->isEnabled(), c.noYoshiUsable);
        // Typed anyway (set by a program), the time is not written.
        time->setText(QStringLiteral("999"));
        type("txtLives", QStringLiteral("8"));
        click("cmdSave");
        const auto changes = state.changes();
        EXPECT_EQ(changes.count(Z::TimeHundreds) != 0, c.timeUsable);
        EXPECT_EQ(changes.at(Z::Lives), 8);
    }
}

// A state replaced by a rename (an emulator that saves through a temporary
// file) is noticed and loaded as one written in place, also when it was
// removed first: its folder is watched too, and the new file after it.
TEST_F(EditorWindowFeedbackTest, AStateReplacedByARenameIsLoaded)
{
    const StateFile state(ValidFields({}));
    open(state.path());
    QLineEdit* lives = edit("txtLives");
    const auto renamedIn = [&](unsigned char value) {
        std::string bytes = state.bytes().empty() ? StateFile::Content(ValidFields({})) : state.bytes();
        bytes[Z::Lives] = static_cast<char>(value);
        const fs::path beside = state.folder() / "smw.tmp";
        StateFile::Write(beside, bytes);
        fs::rename(beside, state.path());
    };
    fs::remove(state.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return note()->text() == QStringLiteral("Το αρχείο διαγράφηκε ή μετονομάστηκε."); }));
    renamedIn(21);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lives->text() == QStringLiteral("21"); })) << lives->text().toStdString();
    renamedIn(22);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lives->text() == QStringLiteral("22"); })) << lives->text().toStdString();
    // The file renamed in is watched itself: a write in place is seen.
    ChangeOnDisk(state, Z::Lives, 23);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lives->text() == QStringLiteral("23"); })) << lives->text().toStdString();
}
