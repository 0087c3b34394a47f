// A file of several states (bsnes' .bsz): the player chooses one from a
// short list, and every command works on that one while the others stay
// byte for byte.
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "editor/StateLabel.h"
#include "platform/ChoiceDialog.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/FormatBuilders.h"
#include "tests/support/GameLike.h"
#include "tests/support/StateFile.h"

namespace fs = std::filesystem;
using FormatBuilders::Bytes;

namespace {

using Entries = std::vector<std::pair<std::string, Bytes>>;

// Opens bsnes archives in the editor and checks which entry is offered, shown and written. The
// fixture packs three states with 11, 22 and 33 lives, so the number in the lives box tells which
// one was opened. A test sets the answer of the choice dialog before it calls open(), then
// compares the window's texts and the entries read back from disk. The entry names are also tested
// alone, without a window.
constexpr std::size_t Ram = FormatBuilders::BsnesRamOffset;
// Offsets into the game's RAM. Adding Ram gives the same byte in an unpacked state, as in
// slot1[Ram + Lives].
constexpr std::uint32_t Lives = 0x0DBE, LivesCopy = 0x0DB4, BlueBlocks = 0x1F29;

TEST(EntryName, NamesBsnesEntriesAsAPlayerKnowsThem)
{
    // The second form is for the middle of a line, so the Greek words begin in lower case, while
    // names from the Managed folder stay as they are. Slot 10 and the unknown folder match no
    // known pattern and keep their full path.
    const struct {
        const char* entry;
        const char* listed;
        const char* inLine;
    } cases[] = {
        {"Quick/Slot 1.bst", "Θέση 1", "θέση 1"},
        {"Quick/Slot 9.bst", "Θέση 9", "θέση 9"},
        {"Quick/Undo.bst", "Αναίρεση", "αναίρεση"},
        {"Quick/Redo.bst", "Επανάληψη", "επανάληψη"},
        {"Managed/Before the castle.bst", "Before the castle", "Before the castle"},
        {"Managed/Πριν από το κάστρο.bst", "Πριν από το κάστρο", "Πριν από το κάστρο"},
        {"Quick/Slot 10.bst", "Quick/Slot 10.bst", "Quick/Slot 10.bst"},
        {"Other/state.bst", "Other/state.bst", "Other/state.bst"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EntryName(QString::fromUtf8(c.entry)), QString::fromUtf8(c.listed)) << c.entry;
        EXPECT_EQ(EntryName(QString::fromUtf8(c.entry), true), QString::fromUtf8(c.inLine)) << c.entry;
    }
}

// The game's RAM (in a level, Mario's turn) with these lives.
Bytes RamWithLives(std::uint8_t lives, std::uint8_t seed)
{
    Bytes ram = FormatBuilders::TestRam(seed);
    MakeGameLike(ram, 0);
    // The test's own values go in last, so the steps before cannot overwrite them. The block
    // switch starts at 0 so that the 1 written by its command shows.
    ram[Lives] = lives;
    ram[LivesCopy] = lives;
    ram[BlueBlocks] = 0;
    return ram;
}

// Wraps the RAM into one archive entry. Each state gets a seed of its own, which also fills the
// 600 bytes of filler, so that the entries differ in more than their lives.
Bytes Entry(std::uint8_t lives, std::uint8_t seed)
{
    using namespace FormatBuilders;
    // An empty battery RAM: the game's, with no save file yet.
    return Bst(BsnesState(RamWithLives(lives, seed), "115.1", 2048, Bytes(2048, 0)), Filler(600, seed));
}

// The entries are a constant member, built before SetUp() runs, so each test starts from a newly
// written archive and can compare with what was in it.
class EditorWindowEntryTest : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        file = folder.path() / "mario.bsz";
        write(original);
    }
    // Replaces the whole archive. The order of the entries matters, since the last one is
    // preselected in the dialog.
    void write(const Entries& entries)
    {
        const Bytes bytes = FormatBuilders::ZipArchive(entries);
        StateFile::Write(file, std::string(bytes.begin(), bytes.end()));
    }
    // Reads the file anew and returns the entries in archive order, so that the tests judge what
    // is on disk and not what the window shows.
    Entries now() const
    {
        const std::string content = StateFile::Read(file);
        return FormatBuilders::ZipEntries(Bytes(content.begin(), content.end()));
    }
    QString text(const char* box) { return control<QLineEdit>(box)->text(); }

    // Three states, the undo state written last.
    const Entries original{{"Quick/Slot 1.bst", Entry(11, 1)},
                           {"Managed/Before the castle.bst", Entry(22, 2)},
                           {"Quick/Undo.bst", Entry(33, 3)}};
    TemporaryFolder folder;
    fs::path file;
};

TEST_F(EditorWindowEntryTest, TheChosenStateIsEditedAndTheOthersKept)
{
    // Choices count from zero in archive order. Taking 0 while 2 is preselected shows that the
    // player's answer is what counts.
    TChoiceDialog::setNextChoice(0);
    open(file);
    const QList<TChoiceDialog::Shown> shown = TChoiceDialog::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, QStringLiteral("Kestrove"));
    EXPECT_EQ(shown[0].text, QStringLiteral("Το αρχείο mario.bsz έχει 3 αποθηκευμένα παιχνίδια. Ποιο να ανοίξει;"));
    EXPECT_EQ(shown[0].items, (QStringList{"Θέση 1", "Before the castle", "Αναίρεση"}));
    EXPECT_EQ(shown[0].current, 2) << "the state written last";
    EXPECT_EQ(shown[0].buttons, (QStringList{"Άνοιγμα", "Άκυρο"}));

    EXPECT_EQ(text("txtLives"), QStringLiteral("11"));
    EXPECT_EQ(control<QLabel>("lblState")->text(), QStringLiteral("mario.bsz\nbsnes, θέση 1"));

    type("txtLives", QStringLiteral("44"));
    click("cmdSave");
    click("cmdBlueBlocks");
    ASSERT_EQ(TMessageBox::takeShown().size(), 1) << "the blocks' box only";
    Entries after = now();
    ASSERT_EQ(after.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(after[i].first, original[i].first) << "the entries' order";
    const Bytes slot1 = FormatBuilders::UnBst(after[0].second);
    // The lives are held in two places in RAM, and a save has to set both.
    EXPECT_EQ(slot1[Ram + Lives], 44);
    EXPECT_EQ(slot1[Ram + LivesCopy], 44);
    EXPECT_EQ(slot1[Ram + BlueBlocks], 1);
    // The other entries are compared as packed, so even packing the same state differently would
    // fail.
    EXPECT_EQ(after[1].second, original[1].second);
    EXPECT_EQ(after[2].second, original[2].second);

    // The emulator saves into slot 1 again: bsnes writes the archive anew
    // with that entry last. The next command still finds the chosen state
    // by its name.
    write({after[1], after[2], after[0]});
    // Slot 1 has moved from index 0 to index 2. An editor that remembered the position would now
    // write the 55 into "Before the castle".
    type("txtLives", QStringLiteral("55"));
    click("cmdSave");
    // The archive was rewritten but the chosen state's own bytes were not altered, and the save
    // raises no question.
    EXPECT_EQ(TMessageBox::takeShown().size(), 0);
    after = now();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2].first, "Quick/Slot 1.bst");
    EXPECT_EQ(FormatBuilders::UnBst(after[2].second)[Ram + Lives], 55);
    EXPECT_EQ(after[0].second, original[1].second);
    EXPECT_EQ(after[1].second, original[2].second);
}

TEST_F(EditorWindowEntryTest, TheLastWrittenIsOfferedAndReturnTakesIt)
{
    // Answered as Return answers it: the preselected state.
    open(file);
    ASSERT_EQ(TChoiceDialog::takeShown().size(), 1);
    EXPECT_EQ(text("txtLives"), QStringLiteral("33"));
    EXPECT_EQ(control<QLabel>("lblState")->text(), QStringLiteral("mario.bsz\nbsnes, αναίρεση"));
    // Opening the same archive again asks again; index 1 is the entry with 22 lives.
    TChoiceDialog::setNextChoice(1);
    open(file);
    EXPECT_EQ(text("txtLives"), QStringLiteral("22"));
    EXPECT_EQ(control<QLabel>("lblState")->text(), QStringLiteral("mario.bsz\nbsnes, Before the castle"));
}

TEST_F(EditorWindowEntryTest, CancelOpensNothing)
{
    // A state from another emulator is open first, so a cancelled choice that still changed the
    // label, the path or the lives would show.
    const StateFile zsnes(ValidFields({}), "mario.zst");
    open(zsnes.path());
    const QString label = control<QLabel>("lblState")->text();
    const QString lives = text("txtLives");
    TChoiceDialog::setNextCancel();
    open(file);
    EXPECT_EQ(TChoiceDialog::takeShown().size(), 1);
    EXPECT_TRUE(TMessageBox::takeShown().isEmpty());
    EXPECT_EQ(editor->stateFile(), zsnes.path());
    EXPECT_EQ(control<QLabel>("lblState")->text(), label);
    EXPECT_EQ(text("txtLives"), lives);

    // Nothing open before: nothing open after.
    editor = std::make_unique<TfrmKestrove>();
    // With a new window there is no earlier state to fall back on, so the boxes have to stay
    // disabled after the cancel.
    TChoiceDialog::setNextCancel();
    open(file);
    EXPECT_TRUE(editor->stateFile().empty());
    EXPECT_FALSE(control<QLineEdit>("txtLives")->isEnabled());
}

TEST_F(EditorWindowEntryTest, AFileOfOneStateAsksNothing)
{
    write({original[1]});
    open(file);
    EXPECT_TRUE(TChoiceDialog::takeShown().isEmpty());
    EXPECT_EQ(text("txtLives"), QStringLiteral("22"));
    // With a single entry there is nothing to tell apart, so the label ends at the emulator's
    // name.
    EXPECT_EQ(control<QLabel>("lblState")->text(), QStringLiteral("mario.bsz\nbsnes"));
}

}  // namespace
