// The editor window driven as a user drives it: controls found by object
// name, clicks and typing through QTest, dialogs answered through the seam.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "editor/EditorWindow.h"
#include "platform/Application.h"
#include "platform/FlatComboBox.h"
#include "platform/FlatEdit.h"
#include "platform/FlatSpinEdit.h"
#include "platform/GradientCaption.h"
#include "platform/MessageBoxes.h"
#include "platform/OpenDialog.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/StateFile.h"

using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

// Field offsets, written out here so that the tests check the layout too.
// The states are made in a level in Mario's turn (StateFile), so the window
// shows the live bytes; Mario2, Spare2, LivesCopy, CoinsCopy and YoshiCopy
// are Mario's copies, LevelsCopy the progress image's; Yoshi is his colour,
// shown while YoshiAlong is non-zero.
namespace Z = Samples::ZsnesOffset;
// Spare and Spare2 swap the sense of the names they stand for: Spare is SpareItemCopy and Spare2
// is SpareItem, while Mario is MarioType and Mario2 is MarioTypeCopy. In both pairs the name
// without the digit is the byte the window shows in these tests, so keep that reading when adding
// a field.
constexpr int Coins = Z::Coins, TimeH = Z::TimeHundreds, TimeT = Z::TimeTens, TimeU = Z::TimeUnits,
              Mario = Z::MarioType, Mario2 = Z::MarioTypeCopy, Bonus = Z::BonusGames, Lives = Z::Lives,
              Levels = Z::LevelsPassed, Bright = Z::Brightness, Spare = Z::SpareItemCopy, Spare2 = Z::SpareItem,
              Yoshi = Z::YoshiColour;
// TypicalFields sets YoshiAlong but none of the other bytes named here, so their starting values
// come from StateFile. The row below that chooses code 0 expects YoshiCopy to change to 0, which
// needs that byte to start at something else.
constexpr int YoshiAlong = Z::YoshiCarried, YoshiCopy = Z::Yoshi, LivesCopy = Z::LivesCopy, CoinsCopy = Z::CoinsCopy,
              LevelsCopy = Z::LevelsPassedCopy;

// A state with every field at a valid, recognisable value.
std::map<int, unsigned char> TypicalFields()
{
    // The digits 3, 0, 0 read as time 300, and brightness 15 is the top of its range. Yoshi 6 is
    // the third list item, row 2. Mario2 and Spare2 repeat Mario and Spare, so a save that changes
    // one of a pair and forgets the other shows up as a missing entry in Changes. Tests that need
    // a differing copy overwrite it.
    return {{Coins, 42}, {TimeH, 3},   {TimeT, 0},   {TimeU, 0}, {Mario, 1},  {Mario2, 1}, {Bonus, 7},
            {Lives, 5},  {Levels, 12}, {Bright, 15}, {Spare, 2}, {Spare2, 2}, {Yoshi, 6},  {YoshiAlong, 6}};
}

// What a state file now holds differently from what it was created with, as
// numbers (readable in a failure message).
std::map<int, int> Changes(const StateFile& state)
{
    std::map<int, int> result;
    // StateFile compares with the bytes it was created with, not with the last save, so changes
    // from several commands on one file add up in the result.
    for (const auto& [offset, value] : state.changes())
        result[offset] = value;
    return result;
}

// One edit a user makes: type a text into a box (or a list's text part), or
// choose a list item by its caption.
struct Edit {
    // The enumerators share their names with the two helper functions below, which is why these
    // write Edit::Type and Edit::Choose in full: inside the function Type, the bare name means the
    // function itself.
    enum Kind { Type, Choose } kind;
    const char* control;
    QString text;
};
Edit Type(const char* control, const QString& text)
{
    return {Edit::Type, control, text};
}
Edit Choose(const char* control, const QString& caption)
{
    return {Edit::Choose, control, caption};
}

// The controls that stay disabled until a state has been opened. The tests walk this list both
// before and after an Open, so a new value box belongs here to be covered by those checks.
const char* const ValueControls[] = {"txtLives",      "txtCoins", "cbMarioType", "txtNumOfLevelsComp",
                                     "txtBrightness", "cbYoshi",  "txtTime",     "txtBonusGameAmount",
                                     "cbSpareItem"};
// The commands that need an opened file. cmdLoad, cmdClose and cmdAbout are left out because they
// must work from the start.
const char* const FileCommands[] = {"cmdSave",         "cmdRedBlocks",   "cmdBlueBlocks",
                                    "cmdYellowBlocks", "cmdGreenBlocks", "cmdSaveGame"};

// Helpers shared by the tests. An ASSERT inside one of them leaves that helper and not the test
// that called it, so the test carries on after such a failure. Handlers run while the simulated
// click is still being delivered, so an answer to a dialog has to be set before the click that
// opens it.
class EditorWindowTest : public EditorFixture {
protected:
    TFlatEdit* edit(const char* name) { return control<TFlatEdit>(name); }
    TFlatComboBox* list(const char* name) { return control<TFlatComboBox>(name); }
    TFlatSpinEditInteger* brightness() { return control<TFlatSpinEditInteger>("txtBrightness"); }

    void click(const char* name) { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }
    void open(const StateFile& state)
    {
        // The file name has to be waiting before the click, because the click returns only after
        // the Open has run. When open returns, the window already shows the fields or has reported
        // its error.
        TOpenDialog::setNextFileName(QPath(state.path()));
        click("cmdLoad");
    }
    // Replaces an edit's text the way a user does: select all, type.
    void type(QLineEdit* box, const QString& text)
    {
        // Taking the focus also takes it away from the box edited before, which is when that box
        // can tidy up its value. The Backspace removes the whole selection at once, so an empty
        // text leaves the box empty. Real key events are used, and not setText, so that typing
        // limits apply.
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        TypeText(box, text);
    }
    // Opens the list, clicks the item with this caption.
    void choose(const char* name, const QString& caption)
    {
        TFlatComboBox* box = list(name);
        ASSERT_NE(box, nullptr);
        // The caption must equal the item's text in full. findText gives -1 for an unknown
        // caption, and the check stops the helper there, before the list is opened.
        const int row = box->findText(caption, Qt::MatchExactly);
        ASSERT_GE(row, 0) << "no item " << caption.toStdString();
        box->showPopup();
        QAbstractItemView* view = box->view();
        ASSERT_TRUE(view->isVisible());
        // visualRect answers in the coordinates of the viewport, and the viewport is also the
        // widget that receives mouse events for an item view. The click therefore goes there and
        // not to the view, and the popup must be open so that its items are laid out.
        const QPoint onItem = view->visualRect(box->model()->index(row, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onItem);
        EXPECT_FALSE(view->isVisible()) << "choosing an item closes the list";
    }
    void apply(const Edit& e)
    {
        // An edit of kind Choose goes through the popup, while Type writes into the text part even
        // when the control is a list. The two differ on purpose: text typed into a list selects no
        // item, and one row of the save test relies on that.
        if (e.kind == Edit::Choose) {
            choose(e.control, e.text);
            return;
        }
        QWidget* box = control(e.control);
        // The spin box and the list both wrap an inner line edit, and the typing has to go there.
        // What is left is taken to be a plain line edit, so an Edit naming any other kind of
        // control would hand type a null pointer.
        if (auto* spin = qobject_cast<TFlatSpinEditInteger*>(box))
            type(spin->lineEdit(), e.text);
        else if (auto* combo = qobject_cast<QComboBox*>(box))
            type(combo->lineEdit(), e.text);
        else
            type(qobject_cast<QLineEdit*>(box), e.text);
    }
    // The text a value control shows.
    QString shownText(const char* name)
    {
        // Follows the same order of kinds as apply. A control of another kind records a failure
        // besides returning an empty text, so a row that expects an empty text cannot pass by
        // naming the wrong control.
        QWidget* box = control(name);
        if (auto* spin = qobject_cast<TFlatSpinEditInteger*>(box))
            return spin->text();
        if (auto* combo = qobject_cast<QComboBox*>(box))
            return combo->currentText();
        if (auto* line = qobject_cast<QLineEdit*>(box))
            return line->text();
        ADD_FAILURE() << name << " shows no text";
        return {};
    }
    // Taking the boxes also empties the record, as the tests that call this twice in a row depend
    // on. Keep the result in a local when several things about one box are checked, and call it
    // after a step whose box should not count in the next check.
    QList<TMessageBox::Shown> shown() { return TMessageBox::takeShown(); }
    void expectError(const QString& text)
    {
        // The size check comes before boxes[0] is read, so a missing box ends the helper instead
        // of indexing an empty list. It also rejects a second box, such as a confirmation shown
        // after the error.
        const auto boxes = shown();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Kestrove"));
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes[0].text, text);
    }
};

TEST_F(EditorWindowTest, StartsWithOnlyOpenCloseAndAboutEnabled)
{
    for (const char* name : ValueControls)
        EXPECT_FALSE(control(name)->isEnabled()) << name;
    for (const char* name : FileCommands)
        EXPECT_FALSE(control(name)->isEnabled()) << name;
    for (const char* name : {"cmdLoad", "cmdClose", "cmdAbout"})
        EXPECT_TRUE(control(name)->isEnabled()) << name;
    // Before an Open the lists stand on their first item, row 0. That differs from the state after
    // opening a file whose code has no item, where the index is -1 and the text is empty.
    EXPECT_EQ(list("cbMarioType")->itemIndex(), 0);
    EXPECT_EQ(list("cbMarioType")->currentText(), QStringLiteral("Μικρός Mario"));
    EXPECT_EQ(list("cbYoshi")->currentText(), QStringLiteral("Τίποτα"));
    EXPECT_EQ(list("cbSpareItem")->currentText(), QStringLiteral("Τίποτα"));
    EXPECT_EQ(brightness()->value(), 0);
    EXPECT_EQ(edit("txtLives")->text(), QString());
    EXPECT_EQ(editor->cdcLoadZST()->fileName(), QString());
}

TEST_F(EditorWindowTest, ListsHoldTheirItemsInCodeOrder)
{
    // For the Mario type and the spare item the row is the stored code, so spare code 6 is the
    // last row. Yoshi's codes go up in twos: 6, 8 and 10 are rows 2, 3 and 4. Moving an item would
    // therefore change what a save stores. The map is keyed by pointer, so its order is arbitrary,
    // which does no harm as the rows are independent.
    const std::map<const char*, QStringList> items{
        {"cbMarioType", {"Μικρός Mario", "Κανονικός Mario", "Mario με μπέρτα", "Mario με φωτιά"}},
        {"cbYoshi", {"Τίποτα", "Κίτρινος Yoshi", "Μπλε Yoshi", "Κόκκινος Yoshi", "Πράσινος Yoshi"}},
        {"cbSpareItem",
         {"Τίποτα", "Μανιτάρι", "Λουλούδι", "Αστέρι", "Πούπουλο", "Μπλε αυγό (1UP)",
          "Ραγισμένο γκρι αυγό (BeanStalk)"}}};
    for (const auto& [name, expected] : items) {
        QStringList actual;
        for (int i = 0; i < list(name)->count(); ++i)
            actual << list(name)->itemText(i);
        EXPECT_EQ(actual, expected) << name;
    }
}

TEST_F(EditorWindowTest, CaptionIsTheTranslatedTitleOnALimeGradient)
{
    auto* caption = control<TRxGradientCaption>("RxGradientCaption1");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->caption(), QStringLiteral("Kestrove (Ελληνική μετάφραση)"));
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Kestrove (Ελληνική μετάφραση)"));
    EXPECT_EQ(caption->startColor(), QColor(0, 255, 0));
}

// The window's look as its form sets it: the caption in Tahoma 8 pt bold (or
// its stand-in), the buttons' focus, highlight and shadow colours, the
// shared border colour of the value boxes, list items 13 pixels high.
TEST_F(EditorWindowTest, FormSetsTheCaptionFontAndTheControlColours)
{
    // Weight and size are compared but not the family, so the test does not depend on which fonts
    // are installed.
    const QFont captionFont = control<TRxGradientCaption>("RxGradientCaption1")->captionFont();
    EXPECT_TRUE(captionFont.bold());
    EXPECT_EQ(captionFont.pointSize(), 8);

    const QColor focused(143, 183, 207), highlight(160, 150, 131);
    for (const char* name : {"cmdRedBlocks", "cmdBlueBlocks", "cmdYellowBlocks", "cmdGreenBlocks", "cmdSaveGame",
                             "cmdSave", "cmdLoad", "cmdClose", "cmdAbout"}) {
        SCOPED_TRACE(name);
        QWidget* button = control(name);
        // A property that does not exist yields an invalid colour, which differs from the expected
        // one, so a renamed or dropped property fails here instead of passing unnoticed.
        EXPECT_EQ(button->property("colorFocused").value<QColor>(), focused);
        EXPECT_EQ(button->property("colorHighLight").value<QColor>(), highlight);
        EXPECT_EQ(button->property("colorShadow").value<QColor>(), highlight);
    }
    for (const char* name : {"txtLives", "txtCoins", "cbMarioType", "txtNumOfLevelsComp", "txtBrightness", "cbYoshi",
                             "txtTime", "txtBonusGameAmount", "cbSpareItem"}) {
        EXPECT_EQ(control(name)->property("colorBorder").value<QColor>(), highlight) << name;
    }
    for (const char* name : {"cbMarioType", "cbYoshi", "cbSpareItem"})
        EXPECT_EQ(list(name)->itemHeight(), 13) << name;
}

// The Open dialog's filters, in order, each with its description and the
// files of a real folder its patterns pick out whatever their case: every
// state first (the one selected), then each emulator's, then every file.
TEST_F(EditorWindowTest, OpenFilterOffersEachEmulatorsStateFiles)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Beside the names to be found stand near misses for the patterns: two or four digits where
    // three are needed, a missing dot, bs0 and bs10 around the range bs1 to bs9, mcb after mca,
    // and states, which begins like state1 but must not be offered. Mixed upper and lower case
    // checks that both are matched.
    const char* const names[] = {
        "MARIO.ZS1", "mario.zst",  "Mario.Zs9",         "quick.zs",   "zsnes.cfg",   "mariozs1",       "zs.txt",
        "mario.sz1", "mario.z",    "smw.000",           "SMW.999",    "smw.frz",     "smw.oops",       "smw.00",
        "smw.0000",  "smw.00a",    "Mario World.state", "smw.state1", "smw.STATE12", "smw.state.auto", "smw.states",
        "smw.mc0",   "SMW.MC9",    "smw.mca",           "smw.mcb",    "smw.mc10",    "notes.txt",      "smw.undo",
        "smw.bsz",   "Slot 1.bst", "smw.bs1",           "SMW.BS9",    "smw.bs0",     "smw.bsu",        "smw.blu",
        "smw_1.mss", "smw_11.MSS", "smw.bs10",          "smw.msz",    "smw.srm",     "save.ram",       "SMW.SRM",
        "smw.srm.bak"};
    for (const char* name : names) {
        // Empty files are enough, since the filters look at names alone. The folder and its files
        // go when the QTemporaryDir does.
        QFile file(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name;
    }
    struct Entry {
        QString description;
        QStringList offered;
    };
    // The expected lists are in the order of a case-sensitive sort: capitals before small letters,
    // so MARIO.ZS1 precedes Mario.Zs9, and a blank before a dot. A new name must be inserted at
    // its place in that order or the comparison fails.
    const QStringList zsnes{"MARIO.ZS1", "Mario.Zs9", "mario.zst", "quick.zs"};
    const QStringList snes9x{"SMW.999", "smw.000", "smw.frz", "smw.oops", "smw.undo"};
    const QStringList retroArch{"Mario World.state", "smw.STATE12", "smw.state.auto", "smw.state1"};
    const QStringList mednafen{"SMW.MC9", "smw.mc0", "smw.mca"};
    const QStringList bsnes{"Slot 1.bst", "smw.bsz"};
    const QStringList higan{"Slot 1.bst"};
    const QStringList ares{"SMW.BS9", "smw.blu", "smw.bs1", "smw.bsu"};
    const QStringList mesen{"smw_1.mss", "smw_11.MSS"};
    // The first entry is the union of the entries that follow, apart from the last. That makes 4 +
    // 5 + 4 + 3 + 2 + 4 + 2 + 3 = 27 names; higan adds none, because its single file already
    // counts under bsnes. The last entry keeps an empty list and is checked by number instead.
    const Entry entries[] = {
        {"Αποθηκευμένα παιχνίδια SNES",
         {"MARIO.ZS1",  "Mario World.state", "Mario.Zs9",   "SMW.999",  "SMW.BS9",    "SMW.MC9",  "SMW.SRM",
          "Slot 1.bst", "mario.zst",         "quick.zs",    "save.ram", "smw.000",    "smw.STATE12",
          "smw.blu",    "smw.bs1",           "smw.bsu",     "smw.bsz",  "smw.frz",    "smw.mc0",  "smw.mca",
          "smw.oops",   "smw.srm",           "smw.state.auto", "smw.state1", "smw.undo", "smw_1.mss",
          "smw_11.MSS"}},
        {"Αποθηκευμένα παιχνίδια ZSNES (*zs*)", zsnes},
        {"Αποθηκευμένα παιχνίδια Snes9x (*.000-*.999, *.frz, *.oops, *.undo)", snes9x},
        {"Αποθηκευμένα παιχνίδια RetroArch (*.state*)", retroArch},
        {"Αποθηκευμένα παιχνίδια Mednafen (*.mc0-*.mc9, *.mca)", mednafen},
        {"Αποθηκευμένα παιχνίδια bsnes (*.bsz, *.bst)", bsnes},
        {"Αποθηκευμένα παιχνίδια higan (*.bst)", higan},
        {"Αποθηκευμένα παιχνίδια ares (*.bs1-*.bs9, *.bsu, *.blu)", ares},
        {"Αποθηκευμένα παιχνίδια Mesen (*.mss)", mesen},
        {"Αποθήκευση του παιχνιδιού (*.srm, *.ram)", {"SMW.SRM", "save.ram", "smw.srm"}},
        {"Όλα τα αρχεία (*)", {}},
    };
    const QString filter = editor->cdcLoadZST()->filter();
    // The ZSNES entry stands exactly as it always did.
    EXPECT_TRUE(filter.contains(QStringLiteral("|Αποθηκευμένα παιχνίδια ZSNES (*zs*)|*.zs*|"))) << filter.toStdString();
    // The dialog's own filter is one string with descriptions and patterns separated by bars.
    // qtNameFilters turns it into one string per entry, with the patterns in parentheses at the
    // end, and that form is what the loop takes apart.
    const QStringList filters = TOpenDialog::qtNameFilters(filter);
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(filters.size(), std::size(entries));
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        SCOPED_TRACE(entries[i].description.toStdString());
        EXPECT_TRUE(filters[i].startsWith(entries[i].description + QStringLiteral(" ("))) << filters[i].toStdString();
        // The patterns are the last parenthesised group.
        const auto match = QRegularExpression(QStringLiteral("\\(([^()]*)\\)$")).match(filters[i]);
        ASSERT_TRUE(match.hasMatch()) << filters[i].toStdString();
        const QStringList patterns = match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Case-sensitive, as file names are here: the patterns must cover both cases.
        QStringList offered = QDir(folder.path()).entryList(patterns, QDir::Files | QDir::CaseSensitive);
        // QDir sorts without regard to case by default, whereas the expected lists put capitals
        // first, so the names are sorted again here.
        offered.sort();
        if (i + 1 == std::size(entries))
            EXPECT_EQ(offered.size(), std::size(names)) << "every file";
        else
            EXPECT_EQ(offered, entries[i].offered);
    }
}

TEST_F(EditorWindowTest, OpenShowsEveryFieldOfTheState)
{
    struct Case {
        const char* what;
        std::map<int, unsigned char> bytes;
        QString coins, time, bonus, lives, levels;
        int brightness, mario, spare, yoshi;
    };
    // The time is its three bytes written one after another, not added up: 1, 12, 3 gives 1123,
    // and 0, 9, 9 gives 099 with its leading zero. Brightness 40 is shown as 15. Coins 255 and
    // lives 200 are shown as they are, although only two characters can be typed into those boxes.
    const Case cases[] = {
        {"typical", TypicalFields(), "42", "300", "7", "5", "12", 15, 1, 2, 2},
        {"time digits above 9 and leading zero",
         {{TimeH, 1}, {TimeT, 12}, {TimeU, 3}, {Yoshi, 10}, {Mario, 3}, {Spare, 6}},
         "0",
         "1123",
         "0",
         "0",
         "0",
         0,
         3,
         6,
         4},
        {"time 099, brightness pulled into range, red Yoshi",
         {{TimeH, 0}, {TimeT, 9}, {TimeU, 9}, {Bright, 40}, {Yoshi, 8}, {Coins, 255}, {Lives, 200}},
         "255",
         "099",
         "0",
         "200",
         "0",
         15,
         0,
         0,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A zero base for the fields a row does not mention, so that the row's expected zeros are
        // certain. YoshiAlong is 1 because his colour is shown only while that byte is non-zero;
        // with 0 here the rows for codes 10 and 8 could not show their items.
        std::map<int, unsigned char> bytes{{Coins, 0},  {TimeH, 0}, {TimeT, 0}, {TimeU, 0},
                                           {Mario, 0},  {Bonus, 0}, {Lives, 0}, {Levels, 0},
                                           {Bright, 0}, {Spare, 0}, {Yoshi, 0}, {YoshiAlong, 1}};
        for (const auto& [offset, value] : c.bytes)
            bytes[offset] = value;
        // The window is the same for all rows while the file is new, so each Open must also
        // replace what the row before left in the controls.
        StateFile state(bytes);
        open(state);
        EXPECT_TRUE(shown().isEmpty());
        EXPECT_EQ(edit("txtCoins")->text(), c.coins);
        EXPECT_EQ(edit("txtTime")->text(), c.time);
        EXPECT_EQ(edit("txtBonusGameAmount")->text(), c.bonus);
        EXPECT_EQ(edit("txtLives")->text(), c.lives);
        EXPECT_EQ(edit("txtNumOfLevelsComp")->text(), c.levels);
        EXPECT_EQ(brightness()->value(), c.brightness);
        EXPECT_EQ(list("cbMarioType")->itemIndex(), c.mario);
        EXPECT_EQ(list("cbSpareItem")->itemIndex(), c.spare);
        EXPECT_EQ(list("cbYoshi")->itemIndex(), c.yoshi);
        // The shown text of each list, as its items are named.
        const QStringList yoshis{"Τίποτα", "Κίτρινος Yoshi", "Μπλε Yoshi", "Κόκκινος Yoshi", "Πράσινος Yoshi"};
        const QStringList marios{"Μικρός Mario", "Κανονικός Mario", "Mario με μπέρτα", "Mario με φωτιά"};
        const QStringList spares{"Τίποτα",
                                 "Μανιτάρι",
                                 "Λουλούδι",
                                 "Αστέρι",
                                 "Πούπουλο",
                                 "Μπλε αυγό (1UP)",
                                 "Ραγισμένο γκρι αυγό (BeanStalk)"};
        // The text is checked apart from the index, because a list with a text part could move to
        // the right row and still show the old text.
        EXPECT_EQ(list("cbYoshi")->currentText(), yoshis.value(c.yoshi));
        EXPECT_EQ(list("cbMarioType")->currentText(), marios.value(c.mario));
        EXPECT_EQ(list("cbSpareItem")->currentText(), spares.value(c.spare));
        EXPECT_TRUE(state.changes().empty()) << "an Open must not write";
        for (const char* name : ValueControls)
            EXPECT_TRUE(control(name)->isEnabled()) << name;
        for (const char* name : FileCommands)
            EXPECT_TRUE(control(name)->isEnabled()) << name;
    }
}

TEST_F(EditorWindowTest, CodesWithoutAnItemLeaveTheListsEmptyAndSaveKeepsTheirBytes)
{
    // None of the shown codes has an item: Mario ends at 3, the spare item at 6, and Yoshi has
    // none for 2. Mario2 and Spare2 are given values of their own, so a save that merely brought
    // the copies into line would be noticed as well.
    auto fields = TypicalFields();
    fields[Mario] = 5;
    fields[Mario2] = 9;
    fields[Spare] = 7;
    fields[Spare2] = 3;
    fields[Yoshi] = 2;
    // A first state chooses real items, so that nothing of it may leak into the second.
    StateFile first(TypicalFields(), "first.zst");
    open(first);
    // Makes sure the lists really stand on an item before the second Open; otherwise the -1
    // expected below would prove less.
    ASSERT_EQ(list("cbYoshi")->itemIndex(), 2);

    StateFile state(fields);
    open(state);
    for (const char* name : {"cbMarioType", "cbSpareItem", "cbYoshi"}) {
        EXPECT_EQ(list(name)->itemIndex(), -1) << name;
        EXPECT_EQ(list(name)->currentText(), QString()) << name;
    }
    // With no item selected the save must not turn the index -1, or an assumed 0, into a byte.
    click("cmdSave");
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_TRUE(state.changes().empty()) << "no field changed, so no byte may change";
}

// A Greek desktop for as long as it lives: "," is the decimal separator.
class GreekDesktop {
public:
    // previous_ is initialised before this body runs, and a default-constructed QLocale takes the
    // default of that moment, so it holds the locale from before the change.
    GreekDesktop() { QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece)); }
    GreekDesktop(const GreekDesktop&) = delete;
    GreekDesktop& operator=(const GreekDesktop&) = delete;
    // Running in the destructor restores the locale even when an ASSERT leaves the test early, so
    // later tests do not inherit the Greek one. Copying is ruled out because a copy would restore
    // it too soon.
    ~GreekDesktop() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

// One row per kind of edit: open a state, edit as a user does, press
// "Αποθήκευση", then compare the bytes that changed and what the reload shows.
TEST_F(EditorWindowTest, SaveStoresTheEditsAndShowsWhatTheFileHolds)
{
    struct Case {
        const char* what;
        std::map<int, unsigned char> stored;  // over TypicalFields()
        std::vector<Edit> edits;
        // Compared as a whole map, so a byte written needlessly fails as surely as one left out.
        // Bytes that receive the value they had do not appear: typing 7 as the time turns 3, 0, 0
        // into 0, 0, 7, and TimeT is therefore missing from the list.
        std::map<int, int> written;  // every byte that differs afterwards
        std::map<const char*, QString> shown;  // after the reload
    };
    // In the first row -1 is stored as the byte 255, $A is read as hexadecimal 10, and the blank
    // before 250 is accepted. The 300 further down does not fit a byte, so the stored 7 stays and
    // comes back with the reload. The long time 1123 survives because it was not edited, while
    // 11239 is cut to 112 and stored as 1, 1, 2.
    const Case cases[] = {
        {"every field",
         {},
         {Type("txtLives", "99"), Type("txtCoins", "-1"), Type("txtNumOfLevelsComp", "$A"), Type("txtTime", "7"),
          Type("txtBonusGameAmount", " 250"), Type("txtBrightness", "9"), Choose("cbMarioType", "Mario με μπέρτα"),
          Choose("cbSpareItem", "Ραγισμένο γκρι αυγό (BeanStalk)"), Choose("cbYoshi", "Πράσινος Yoshi")},
         {{TimeH, 0},
          {TimeU, 7},
          {Levels, 10},
          {LevelsCopy, 10},
          {Lives, 99},
          {LivesCopy, 99},
          {Coins, 255},
          {CoinsCopy, 255},
          {Mario, 2},
          {Mario2, 2},
          {Bonus, 250},
          {Bright, 9},
          {Spare, 6},
          {Spare2, 6},
          {Yoshi, 10},
          {YoshiAlong, 10},
          {YoshiCopy, 10}},
         {{"txtLives", "99"},
          {"txtCoins", "255"},
          {"txtNumOfLevelsComp", "10"},
          {"txtTime", "007"},
          {"txtBonusGameAmount", "250"},
          {"txtBrightness", "9"},
          {"cbMarioType", "Mario με μπέρτα"},
          {"cbSpareItem", "Ραγισμένο γκρι αυγό (BeanStalk)"},
          {"cbYoshi", "Πράσινος Yoshi"}}},
        {"the first item of every list is code 0",
         {},
         {Choose("cbMarioType", "Μικρός Mario"), Choose("cbSpareItem", "Τίποτα"), Choose("cbYoshi", "Τίποτα")},
         {{Mario, 0}, {Mario2, 0}, {Spare, 0}, {Spare2, 0}, {Yoshi, 0}, {YoshiAlong, 0}, {YoshiCopy, 0}},
         {{"cbMarioType", "Μικρός Mario"}, {"cbSpareItem", "Τίποτα"}, {"cbYoshi", "Τίποτα"}}},
        {"a value above 255 is skipped; an unchanged time longer than three digits is kept",
         {{TimeH, 1}, {TimeT, 12}, {TimeU, 3}},
         {Type("txtBonusGameAmount", "300")},
         {},
         {{"txtBonusGameAmount", "7"}, {"txtTime", "1123"}}},
        {"only three time digits count",
         {},
         {Type("txtTime", "11239")},
         {{TimeH, 1}, {TimeT, 1}, {TimeU, 2}},
         {{"txtTime", "112"}}},
        {"an empty time is 000", {}, {Type("txtTime", "")}, {{TimeH, 0}}, {{"txtTime", "000"}}},
        {"a typed brightness above 15 is pulled in as the box loses the focus",
         {{Bright, 3}},
         {Type("txtBrightness", "40")},
         {{Bright, 15}},
         {{"txtBrightness", "15"}}},
        {"brightness -", {}, {Type("txtBrightness", "-")}, {{Bright, 0}}, {{"txtBrightness", "0"}}},
        {"brightness +", {}, {Type("txtBrightness", "+")}, {{Bright, 0}}, {{"txtBrightness", "0"}}},
        {"brightness 1,5", {}, {Type("txtBrightness", "1,5")}, {{Bright, 0}}, {{"txtBrightness", "0"}}},
        {"text typed into a list saves neither copy",
         {},
         {Type("cbSpareItem", "Αστέρι")},
         {},
         {{"cbSpareItem", "Λουλούδι"}}},
        {"in a level the player's copies are not shown, and nothing unchanged is written",
         {{Mario2, 3}, {Spare2, 5}},
         {},
         {},
         {{"cbMarioType", "Κανονικός Mario"}, {"cbSpareItem", "Λουλούδι"}}},
    };
    // A Greek desktop: "," is the decimal separator the brightness box lets through.
    const GreekDesktop greek;
    // The stored bytes are laid over the typical ones first, and the file is created from the
    // result, so they belong to the starting point and do not count as changes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto fields = TypicalFields();
        for (const auto& [offset, value] : c.stored)
            fields[offset] = value;
        StateFile state(fields);
        open(state);
        for (const Edit& e : c.edits)
            apply(e);
        // The click also ends the editing of the last box. After writing, the save reads the file
        // again, so the texts checked below come from the file and not from what was typed.
        click("cmdSave");
        EXPECT_TRUE(shown().isEmpty());
        EXPECT_EQ(Changes(state), c.written);
        for (const auto& [name, text] : c.shown)
            EXPECT_EQ(shownText(name).toStdString(), text.toStdString()) << name;
    }
}

TEST_F(EditorWindowTest, SaveWithATextThatIsNotANumberWritesNothing)
{
    struct Case {
        const char* box;
        QString typed;
        QString error;
    };
    // The time is converted digit by digit, so its message names the one offending character,
    // while the other boxes quote their whole text. A blank after the number is an error, unlike
    // the leading blank that the save test accepts, and an empty text is an error everywhere but
    // in the time, where it means 000.
    const Case cases[] = {
        {"txtTime", "2a5", "'a' is not a valid integer value."},
        {"txtTime", "1 ", "' ' is not a valid integer value."},
        {"txtNumOfLevelsComp", "1x", "'1x' is not a valid integer value."},
        {"txtLives", "", "'' is not a valid integer value."},
        {"txtCoins", "κ", "'κ' is not a valid integer value."},
        {"txtBonusGameAmount", "12 ", "'12 ' is not a valid integer value."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        StateFile state(TypicalFields());
        open(state);
        // This edit is valid by itself. If the save wrote field by field and stopped at the bad
        // text, lives 9 would already be in the file and show up in the check for changes.
        type(edit("txtLives"), "9");  // an edit before the failing one
        type(edit(c.box), c.typed);
        click("cmdSave");
        expectError(c.error);
        EXPECT_TRUE(state.changes().empty()) << "a failed save must leave the state as it was";
        // The window keeps the user's texts; no reload happened.
        EXPECT_EQ(edit(c.box)->text(), c.typed.size() < 3 && QLatin1String(c.box) == QLatin1String("txtTime")
                                           ? QString(3 - c.typed.size(), QLatin1Char('0')) + c.typed
                                           : c.typed);
        // Left out when the lives box is itself the failing one, because the second typing has
        // replaced the 9 there.
        if (QLatin1String(c.box) != QLatin1String("txtLives")) {
            EXPECT_EQ(edit("txtLives")->text(), QStringLiteral("9"));
        }
    }
}

// Holds a file open and locked the way another program's exclusive open
// does, for as long as the object lives.
class OtherOpener {
public:
    // A flock belongs to the open file description, so it blocks a second open and lock even
    // within this same process, which lets one test play both programs. LOCK_NB makes the
    // constructor report a failure instead of hanging should the window still hold the file after
    // its Open.
    explicit OtherOpener(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC))
    {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    OtherOpener(const OtherOpener&) = delete;
    OtherOpener& operator=(const OtherOpener&) = delete;
    // Closing the descriptor releases the lock. Copies are ruled out above, as two objects would
    // close the same descriptor.
    ~OtherOpener() { ::close(fd_); }

private:
    int fd_;
};

// A Save whose file cannot be opened shows the error, writes nothing and
// does not reload: the window keeps the user's texts (the time as padded).
TEST_F(EditorWindowTest, SaveOntoAFileThatCannotBeOpenedWritesNothing)
{
    enum class Fault { Removed, Locked, ReadOnly };
    const struct {
        const char* what;
        Fault fault;
    } cases[] = {{"removed", Fault::Removed},
                 {"locked by another opener", Fault::Locked},
                 {"without write permission", Fault::ReadOnly}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The Greek letters and the blank in the name also take the path through its conversion to
        // QString and into the error message.
        StateFile state(TypicalFields(), std::filesystem::u8path("Κατάσταση 1.zs1"));
        open(state);
        type(edit("txtLives"), "99");
        type(edit("txtTime"), "7");
        // Declared outside the switch so that the lock lasts through the save; inside a case it
        // would be released before the click.
        std::unique_ptr<OtherOpener> other;
        // Read before the fault is applied, because the ReadOnly case changes the permissions and
        // the second save needs the old ones back.
        const auto permissions = std::filesystem::status(state.path()).permissions();
        switch (c.fault) {
        case Fault::Removed:
            ASSERT_TRUE(std::filesystem::remove(state.path()));
            break;
        case Fault::Locked:
            other = std::make_unique<OtherOpener>(state.path());
            break;
        case Fault::ReadOnly:
            std::filesystem::permissions(state.path(), std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::group_read |
                                                           std::filesystem::perms::others_read);
            break;
        }
        click("cmdSave");
        // The lock has to be gone before the second save below. For the other faults the pointer
        // is empty and this does nothing.
        other.reset();
        expectError(QStringLiteral("Cannot open file %1.").arg(QPath(state.path())));
        if (c.fault == Fault::Removed)
            EXPECT_FALSE(std::filesystem::exists(state.path())) << "the file must not be created";
        else
            EXPECT_TRUE(state.changes().empty());
        EXPECT_EQ(edit("txtLives")->text(), QStringLiteral("99"));
        EXPECT_EQ(edit("txtTime")->text(), QStringLiteral("007"));

        // The window stays usable: once the file can be written, the same Save goes through.
        if (c.fault != Fault::Removed) {
            // Puts the write permission back after ReadOnly; for Locked it sets what the file
            // already has.
            std::filesystem::permissions(state.path(), permissions);
            click("cmdSave");
            EXPECT_TRUE(shown().isEmpty());
            // TimeT is absent because it was 0 and stays 0 in 007. The edits typed before the
            // failed save arrive without being typed again, so the failure must not have marked
            // them as saved.
            EXPECT_EQ(Changes(state), (std::map<int, int>{{Lives, 99}, {LivesCopy, 99}, {TimeH, 0}, {TimeU, 7}}));
        }
    }
}

// A block flag goes into its byte and its progress image copy.
TEST_F(EditorWindowTest, FlagCommandsWriteOnlyTheirByteAndConfirm)
{
    struct Case {
        const char* command;
        std::map<std::int32_t, unsigned char> written;
        QString message;
    };
    // The messages are compared exactly, including their leading and trailing blanks, so tidying
    // up a text in the window breaks its row. cmdSaveGame still shows a box although it writes
    // nothing in this state.
    const Case cases[] = {
        {"cmdGreenBlocks", {{Z::GreenBlocks, 1}, {Z::GreenBlocksCopy, 1}}, "Τα πράσινα block ενεργοποιήθηκαν "},
        {"cmdYellowBlocks", {{Z::YellowBlocks, 1}, {Z::YellowBlocksCopy, 1}}, "Τα κίτρινα block ενεργοποιήθηκαν  "},
        {"cmdBlueBlocks", {{Z::BlueBlocks, 1}, {Z::BlueBlocksCopy, 1}}, " Τα μπλε block ενεργοποιήθηκαν  "},
        {"cmdRedBlocks", {{Z::RedBlocks, 1}, {Z::RedBlocksCopy, 1}}, "Τα κόκκινα block ενεργοποιήθηκα"},
        // In a level the game would never ask (OpenStateTest and the
        // emulator tests have the map).
        {"cmdSaveGame", {}, "Το παιχνίδι ανοίγει το παράθυρο αποθήκευσης μόνο στον χάρτη. Δεν γράφτηκε τίποτα."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        StateFile state(TypicalFields());
        open(state);
        type(edit("txtLives"), "77");  // pending edits are neither saved nor discarded
        click(c.command);
        const auto boxes = shown();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Kestrove"));
        EXPECT_EQ(boxes[0].icon, QMessageBox::NoIcon);
        EXPECT_EQ(boxes[0].text, c.message);
        // The pending 77 for the lives must not be in this map. The size is compared as well, so
        // that a write past the end or a shortened file is caught.
        EXPECT_EQ(state.changes(), c.written);
        EXPECT_EQ(state.bytes().size(), StateFile::Size);
        EXPECT_EQ(edit("txtLives")->text(), QStringLiteral("77"));
    }
}

TEST_F(EditorWindowTest, FlagCommandOnARemovedFileShowsTheErrorNotItsMessage)
{
    StateFile state(TypicalFields(), std::filesystem::u8path("Κατάσταση \"1\".zs1"));
    open(state);
    // The file goes after a successful Open, so the command is enabled and meets the loss only
    // when it opens the file again.
    ASSERT_TRUE(QFile::remove(QPath(state.path())));
    click("cmdRedBlocks");
    expectError(QStringLiteral("Cannot open file %1.").arg(QPath(state.path())));
    EXPECT_FALSE(QFile::exists(QPath(state.path()))) << "the file must not be created";
    // The window stays usable: the next command runs.
    click("cmdSaveGame");
    expectError(QStringLiteral("Cannot open file %1.").arg(QPath(state.path())));
}

// Cancelling the Open dialog changes nothing: before the first Open every
// value control and file command stays disabled; after one, the opened file
// stays the state file, the controls keep their (edited) contents, and Save
// and the flag commands still work on that file.
TEST_F(EditorWindowTest, CancelledOpenChangesNothing)
{
    // One cancel answers one dialog, so it is set again before the second cancelled Open below.
    TOpenDialog::setNextCancel();
    click("cmdLoad");
    EXPECT_TRUE(shown().isEmpty());
    for (const char* name : ValueControls)
        EXPECT_FALSE(control(name)->isEnabled()) << name;
    for (const char* name : FileCommands)
        EXPECT_FALSE(control(name)->isEnabled()) << name;
    EXPECT_EQ(editor->cdcLoadZST()->fileName(), QString());

    StateFile state(TypicalFields());
    open(state);
    type(edit("txtLives"), "77");
    TOpenDialog::setNextCancel();
    click("cmdLoad");
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(editor->cdcLoadZST()->fileName(), QPath(state.path()));
    EXPECT_EQ(edit("txtLives")->text(), QStringLiteral("77")) << "a cancelled Open must not reload";
    EXPECT_EQ(edit("txtCoins")->text(), QStringLiteral("42"));
    for (const char* name : FileCommands)
        EXPECT_TRUE(control(name)->isEnabled()) << name;

    click("cmdGreenBlocks");
    // Besides counting the confirmation this removes it from the record; without that the check
    // after the save would find it.
    EXPECT_EQ(shown().size(), 1);
    EXPECT_EQ(Changes(state), (std::map<int, int>{{Z::GreenBlocks, 1}, {Z::GreenBlocksCopy, 1}}));
    click("cmdSave");
    EXPECT_TRUE(shown().isEmpty());
    // The flag bytes are still listed because changes are counted from the creation of the file.
    // The save adds the lives and must leave the flags as the command wrote them.
    EXPECT_EQ(Changes(state),
              (std::map<int, int>{{Z::GreenBlocks, 1}, {Z::GreenBlocksCopy, 1}, {Lives, 77}, {LivesCopy, 77}}));
}

// Runs an action once, when the watched control is enabled: the moment an
// Open has checked the file and not yet read a field.
class WhenEnabled : public QObject {
public:
    // The filter has to be in place before the Open that should trigger it. Qt drops it by itself
    // when this object is destroyed, so the watched control may live longer.
    WhenEnabled(QWidget* watched, std::function<void()> action) : action_(std::move(action))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event is sent on disabling too, so the control must be disabled when watching starts
        // for the first event to mean enabling.
        if (event->type() == QEvent::EnabledChange && action_) {
            // exchange empties action_ before the stored function is called, so an event arriving
            // while it runs finds nothing left to do and the action cannot run twice.
            std::exchange(action_, nullptr)();
            watched->removeEventFilter(this);
        }
        // Returning false passes the event on, so the control handles its change as usual.
        return false;
    }

private:
    std::function<void()> action_;
};

// A first Open whose reads fail after the file passed the check (it was
// cut short just then by a program that ignores the hold): the controls stay enabled, the fields
// read before the failure show the file's values, the others what they
// showed before.
TEST_F(EditorWindowTest, FailedFirstLoadKeepsControlsEnabledAndEarlierFieldsFilled)
{
    struct Case {
        const char* what;
        std::function<void(const StateFile&)> fault;
        QString error;  // %1: the file's name
        QString coins, time;
    };
    // The new length TimeU + 1 makes the byte at TimeU the last one in the file, so the time can
    // still be read in full: 0, 4, 5 gives 045.
    const Case cases[] = {
        // Coins, the time and the Mario type (3116) lie before the end; the
        // bonus-game count (7003) is the first byte past it.
        {"cut short", [](const StateFile& s) { QFile(QPath(s.path())).resize(TimeU + 1); }, "Stream read error.", "3",
         "045"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Builds a new window for each row, because the fault depends on the controls being
        // disabled: on a window that has already opened a file, enabling them again would send no
        // event and the file would not be cut.
        TearDown();
        SetUp();
        StateFile state({{Coins, 3}, {TimeH, 0}, {TimeT, 4}, {TimeU, 5}, {Mario, 2}, {Lives, 9}});
        // Declared after state and before the Open. The lambda refers to state and c, and locals
        // are destroyed in reverse order, so both outlive it.
        WhenEnabled fault(edit("txtLives"), [&] { c.fault(state); });
        open(state);
        expectError(c.error.contains(QLatin1String("%1")) ? c.error.arg(QPath(state.path())) : c.error);
        EXPECT_EQ(edit("txtCoins")->text(), c.coins);
        EXPECT_EQ(edit("txtTime")->text(), c.time);
        EXPECT_EQ(edit("txtLives")->text(), QString()) << "not read: keeps what it showed";
        EXPECT_EQ(editor->stateFile(), state.path()) << "the file stays the one the commands work on";
        EXPECT_EQ(editor->cdcLoadZST()->fileName(), QPath(state.path()));
        for (const char* name : ValueControls)
            EXPECT_TRUE(control(name)->isEnabled()) << name;
        for (const char* name : FileCommands)
            EXPECT_TRUE(control(name)->isEnabled()) << name;
    }
}

// Closing with unsaved edits asks first (EditorWindowPlayerTest has the
// question's details); answered yes, it closes and writes nothing.
TEST_F(EditorWindowTest, CloseAfterAskingWritesNoUnsavedEdits)
{
    StateFile state(TypicalFields());
    open(state);
    type(edit("txtLives"), "1");
    // The answer has to be set before the click, since the question appears and is answered during
    // it.
    TMessageBox::setNextAnswer(true);
    click("cmdClose");
    EXPECT_FALSE(editor->isVisible());
    const auto boxes = shown();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first().text, QStringLiteral("Οι αλλαγές δεν αποθηκεύτηκαν. Να κλείσει το Kestrove;"));
    EXPECT_TRUE(state.changes().empty());
}

TEST_F(EditorWindowTest, TypingLimitsApplyToTypingOnly)
{
    StateFile state({{TimeH, 1}, {TimeT, 12}, {TimeU, 3}});
    open(state);
    EXPECT_EQ(edit("txtTime")->text(), QStringLiteral("1123"));
    // The same six digits go into every box, so the expected text shows the limit: two characters
    // for lives, coins and levels, three for the time, and no cut within six for the bonus games.
    // The loaded 1123 above is longer than the time's limit, which must not shorten a value read
    // from a file.
    const std::map<const char*, QString> typed{{"txtLives", "12"},
                                               {"txtCoins", "12"},
                                               {"txtNumOfLevelsComp", "12"},
                                               {"txtTime", "123"},
                                               {"txtBonusGameAmount", "123456"}};
    for (const auto& [name, expected] : typed) {
        type(edit(name), "123456");
        EXPECT_EQ(edit(name)->text(), expected) << name;
    }
}

// Every control where the form description puts it, with its tab order.
TEST_F(EditorWindowTest, LayoutAndTabOrderFollowTheFormDescription)
{
    struct Place {
        const char* name;
        QRect geometry;
        int tab;  // -1: not in the tab order
    };
    // The tab numbers must cover 0 to 17 with no gap and no repeat, because they index tabOrder
    // below; a gap would leave a null pointer there that the focus walk then uses. The order is
    // not the visual one: the second button from the top is stop 3, and the third is stop 1.
    const Place places[] = {
        {"lblLives", {8, 8, 28, 13}, -1},
        {"lblCoins", {8, 32, 30, 13}, -1},
        {"lblMarioType", {8, 56, 57, 13}, -1},
        {"lblNumOfLevelsCompleted", {8, 80, 143, 13}, -1},
        {"lblBrightness", {8, 104, 54, 13}, -1},
        {"lblYoshi", {8, 128, 29, 13}, -1},
        {"lblTime", {8, 152, 26, 13}, -1},
        {"lblBonusGameAmount", {8, 176, 103, 13}, -1},
        {"lblSpareItem", {8, 200, 57, 13}, -1},
        {"txtLives", {160, 8, 169, 19}, 9},
        {"txtCoins", {160, 32, 169, 19}, 10},
        {"cbMarioType", {160, 56, 169, 21}, 16},
        {"txtNumOfLevelsComp", {160, 80, 169, 19}, 11},
        {"txtBrightness", {160, 104, 169, 20}, 17},
        {"cbYoshi", {160, 128, 169, 21}, 15},
        {"txtTime", {160, 152, 169, 19}, 12},
        {"txtBonusGameAmount", {160, 176, 169, 19}, 13},
        {"cbSpareItem", {160, 200, 169, 21}, 14},
        {"cmdRedBlocks", {336, 8, 157, 25}, 0},
        {"cmdBlueBlocks", {336, 32, 157, 25}, 3},
        {"cmdYellowBlocks", {336, 56, 157, 25}, 1},
        {"cmdGreenBlocks", {336, 80, 157, 25}, 4},
        {"cmdSaveGame", {336, 104, 157, 25}, 2},
        {"cmdSave", {500, 8, 105, 25}, 5},
        {"cmdLoad", {500, 40, 105, 25}, 6},
        {"cmdClose", {500, 72, 105, 25}, 7},
        {"cmdAbout", {500, 104, 105, 25}, 8},
    };
    QWidget* client = control("clientArea");
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->size(), QSize(610, 226));
    EXPECT_EQ(editor->minimumSize(), editor->maximumSize()) << "the window has a fixed size";

    std::vector<QWidget*> tabOrder(18, nullptr);
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        QWidget* widget = control(place.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget(), client);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // Labels keep their place and grow to their text, never narrower.
            EXPECT_EQ(label->pos(), place.geometry.topLeft());
            EXPECT_EQ(label->height(), place.geometry.height());
            EXPECT_GE(label->width(), place.geometry.width());
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
            // The boxes start at x = 160, and right() is the last column a rectangle covers. The
            // widest label reaches 8 + 143 - 1 = 150 at its minimum, which leaves it nine more
            // columns to grow.
            EXPECT_LT(label->geometry().right(), 160) << "a label runs into its box";
        } else {
            EXPECT_EQ(widget->geometry(), place.geometry);
        }
        if (place.tab >= 0)
            tabOrder[place.tab] = widget;
    }
    // Walk the focus chain from the first stop: enable everything first.
    for (QWidget* widget : tabOrder)
        widget->setEnabled(true);
    // A disabled widget does not take the focus and is passed over by Tab, hence the enabling just
    // before.
    tabOrder.front()->setFocus();
    // Goes round twice, from i = 1 to 35 over 18 stops. At i = 18 the expected stop is number 0
    // again, so the step from the last control back to the first is checked too.
    for (std::size_t i = 1; i < tabOrder.size() * 2; ++i) {
        QWidget* expected = tabOrder[i % tabOrder.size()];
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        // In a control made of several widgets the focus may sit on an inner one, such as a line
        // edit, so a descendant of the expected control counts as well.
        EXPECT_TRUE(focused == expected || expected->isAncestorOf(focused))
            << "tab stop " << i % tabOrder.size() << ": expected " << expected->objectName().toStdString()
            << ", focus on " << (focused ? focused->objectName().toStdString() : std::string("nothing"));
    }
}

}  // namespace
