// The editor and the game's own copies of each value: a save writes only
// what the user changed, into every copy of the current player; a state
// that does not look like Super Mario World's is written only after a
// question, asked once per opened file.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "editor/EditorWindow.h"
#include "platform/MessageBoxes.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/FormatBuilders.h"
#include "tests/support/GameLike.h"
#include "tests/support/SampleStates.h"
#include "tests/support/StateFile.h"

namespace fs = std::filesystem;
using Samples::Bytes;

namespace {

// The question, for a file.
QString OtherGameQuestion(const fs::path& file)
{
    return QStringLiteral("Το αρχείο %1 δεν μοιάζει με αποθηκευμένο παιχνίδι του Super Mario World. "
                          "Να γραφτούν οι αλλαγές;")
        .arg(QPath(file));
}

class EditorWindowGameTest : public EditorFixture {
protected:
    QList<TMessageBox::Shown> shown() { return TMessageBox::takeShown(); }
    void open(const fs::path& file)
    {
        EditorFixture::open(file);
        ASSERT_TRUE(shown().isEmpty());
    }
};

// Values the window cannot show as they are: the time digits $E7 show as
// "231231231", the brightness $E7 as 15, codes without an item leave the
// lists empty. A save without edits writes none of them, in a ZSNES state,
// in compressed states (which would otherwise be packed again) and in
// another game's state (nothing to write, so nothing to ask).
TEST_F(EditorWindowGameTest, ASaveWithoutEditsLeavesTheFileByteForByte)
{
    Bytes extreme = FormatBuilders::TestRam(4);
    MakeGameLike(extreme, 0);
    for (std::uint32_t address : {0x0F31u, 0x0F32u, 0x0F33u, 0x0DAEu, 0x0019u, 0x0DC2u, 0x0DC1u, 0x13C7u, 0x0DBEu})
        extreme[address] = 0xE7;
    const Bytes otherGame = FormatBuilders::TestRam(5);
    struct Case {
        const char* name;
        Bytes content;
        const char* fileName;
    };
    const Case cases[] = {
        {"ZSNES, extreme bytes", Samples::ZsnesState(extreme), "mario.zst"},
        {"ZSNES, another game", Samples::ZsnesState(otherGame), "other.zst"},
        {"RetroArch RZIP, extreme bytes",
         FormatBuilders::RetroArchFile(
             FormatBuilders::MercuryState(FormatBuilders::MercuryProfile::Accuracy, 2048, extreme), true),
         "mario.state"},
        {"Mednafen gzip, another game", FormatBuilders::MednafenFaustFile(otherGame, true), "other.mc0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path file = folder.path() / c.fileName;
        Samples::WriteBytes(file, c.content);
        open(file);
        if (std::string(c.name).find("extreme") != std::string::npos) {
            EXPECT_EQ(control<QLineEdit>("txtTime")->text(), QStringLiteral("231231231"));
            EXPECT_EQ(control<QLineEdit>("txtLives")->text(), QStringLiteral("231"));
        }
        click("cmdSave");
        EXPECT_TRUE(shown().isEmpty());
        EXPECT_TRUE(Samples::ReadBytes(file) == c.content) << "the file changed";
    }
}

// One path through the window: a state made on the map in Luigi's turn; the
// lives go into the live byte and Luigi's copy, Mario's stays.
TEST_F(EditorWindowGameTest, AnEditGoesIntoTheCurrentPlayersCopies)
{
    StateFile state(Samples::ValidFields({{Samples::ZsnesOffset::GameMode, 0x0E},
                                          {Samples::ZsnesOffset::PlayerTurn, 1},
                                          {Samples::ZsnesOffset::LuigiLivesCopy, 3}}));
    open(state.path());
    EXPECT_EQ(control<QLineEdit>("txtLives")->text(), QStringLiteral("3")) << "Luigi's copy is shown on the map";
    type("txtLives", QStringLiteral("9"));
    click("cmdSave");
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(state.changes(), (std::map<std::int32_t, unsigned char>{{Samples::ZsnesOffset::Lives, 9},
                                                                      {Samples::ZsnesOffset::LuigiLivesCopy, 9}}));
}

struct QuestionCase {
    const char* name;
    const char* button;  // what starts the write
    bool yes;
    // The bytes changed after the answer.
    std::map<std::int32_t, unsigned char> written;
    const char* message;  // the confirmation then, or "" for none
};

// Another game's state (no sprite-reset routine in its work RAM): the first
// write asks; "Όχι" (the default) writes nothing and confirms nothing, "Ναι"
// writes, and the same file is not asked about again.
TEST_F(EditorWindowGameTest, AnotherGamesStateIsWrittenOnlyAfterYes)
{
    const QuestionCase cases[] = {
        {"save, no", "cmdSave", false, {}, ""},
        {"save, yes", "cmdSave", true, {{Samples::ZsnesOffset::Lives, 9}, {Samples::ZsnesOffset::LivesCopy, 9}}, ""},
        {"red blocks, no", "cmdRedBlocks", false, {}, ""},
        {"red blocks, yes",
         "cmdRedBlocks",
         true,
         {{Samples::ZsnesOffset::RedBlocks, 1}, {Samples::ZsnesOffset::RedBlocksCopy, 1}},
         "Τα κόκκινα block ενεργοποιήθηκα"},
        // On the map (the save request copies the live progress into the
        // image too: these two bytes differ in the state).
        {"save game, yes",
         "cmdSaveGame",
         true,
         {{Samples::ZsnesOffset::SaveDialog, 7}, {Samples::ZsnesOffset::LevelsPassedCopy, 12}},
         "Εμφάνιση διαλόγου."},
    };
    for (const QuestionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The routine's first byte is wrong; everything else is the game's.
        // The map's game mode where the save request is asked for; its
        // progress image as the live progress but levels passed.
        std::map<std::int32_t, unsigned char> fields = Samples::ValidFields({{0xC13 + 0x18000, 0xA8}});
        if (std::string(c.button) == "cmdSaveGame") {
            fields[Samples::ZsnesOffset::GameMode] = 0x0E;
            // Both players stand where Mario does ($1F11-$1F26, one place
            // per player), so that the save tile's copy of his place as
            // Luigi's changes nothing more.
            const std::string live = StateFile::Content(fields);
            for (const auto& [mario, length] : {std::pair{0x1F11, 1}, {0x1F13, 2}, {0x1F17, 4}, {0x1F1F, 4}})
                for (int k = 0; k < length; ++k)
                    fields[0xC13 + mario + length + k] = static_cast<unsigned char>(live.at(0xC13 + mario + k));
            const std::string content = StateFile::Content(fields);
            for (std::int32_t i = 0; i < 141; ++i)
                fields[0xC13 + 0x1F49 + i] = static_cast<unsigned char>(content.at(0xC13 + 0x1EA2 + i));
            fields[Samples::ZsnesOffset::LevelsPassedCopy] = 0;
        }
        StateFile state(fields, "other.zst");
        open(state.path());
        type("txtLives", QStringLiteral("9"));
        TMessageBox::setNextAnswer(c.yes);
        click(c.button);
        const QList<TMessageBox::Shown> boxes = shown();
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_EQ(boxes.front().text, OtherGameQuestion(state.path()));
        EXPECT_EQ(boxes.front().buttons, (QStringList{QStringLiteral("Ναι"), QStringLiteral("Όχι")}));
        EXPECT_EQ(boxes.front().defaultButton, QStringLiteral("Όχι"));
        EXPECT_EQ(boxes.size(), QString(c.message).isEmpty() ? 1 : 2);
        if (boxes.size() > 1) {
            EXPECT_EQ(boxes.at(1).text, QString::fromUtf8(c.message));
        }
        EXPECT_EQ(state.changes(), c.written);
        if (!c.yes)
            continue;
        // Asked once per opened file: the next write asks nothing.
        click("cmdGreenBlocks");
        const QList<TMessageBox::Shown> next = shown();
        ASSERT_EQ(next.size(), 1);
        EXPECT_EQ(next.front().text, QStringLiteral("Τα πράσινα block ενεργοποιήθηκαν "));
    }
}

// Asked again after "Όχι", and for a file opened afresh after "Ναι".
TEST_F(EditorWindowGameTest, TheQuestionComesBackAfterNoAndForEachOpen)
{
    StateFile state(Samples::ValidFields({{0xC13 + 0x18000 + 386, 0x60}}), "other.zst");
    open(state.path());
    TMessageBox::setNextAnswer(false);
    click("cmdRedBlocks");
    EXPECT_EQ(shown().size(), 1);
    TMessageBox::setNextAnswer(true);
    click("cmdRedBlocks");
    EXPECT_EQ(shown().size(), 2);
    open(state.path());
    TMessageBox::setNextAnswer(false);
    click("cmdBlueBlocks");
    const QList<TMessageBox::Shown> boxes = shown();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front().text, OtherGameQuestion(state.path()));
}

// The battery RAM where the format keeps it: empty, or holding a save that
// passes the game's checksum, writes without asking; a battery RAM of
// another game (its files fail the checksum) asks, though the work RAM is
// the game's.
TEST_F(EditorWindowGameTest, TheBatteryRamCountsWhereTheStateKeepsIt)
{
    Bytes ram = FormatBuilders::TestRam(6);
    MakeGameLike(ram, 0);
    // A save file of the game: data 0, 1, ..., 140 and the word $33CC.
    Bytes save(143);
    for (std::size_t i = 0; i < 141; ++i)
        save[i] = static_cast<std::uint8_t>(i);
    save[141] = 0xCC;
    save[142] = 0x33;
    struct Case {
        const char* name;
        std::size_t at;  // where in the 2 KiB the save goes, or 2048 for none
        std::uint8_t damage;  // added to the save's first byte
        bool asks;
    };
    const Case cases[] = {
        {"empty", 2048, 0, false},
        {"file 2 saved", 0x08F, 0, false},
        {"file 2's backup saved", 0x08F + 429, 0, false},
        {"file 1 damaged", 0x000, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes state = FormatBuilders::RetroArchFile(
            FormatBuilders::MercuryState(FormatBuilders::MercuryProfile::Accuracy, 2048, ram), false);
        // The cartridge RAM follows the RASTATE block header (16 bytes) and
        // the core's 600-byte header.
        if (c.at < 2048) {
            std::copy(save.begin(), save.end(), state.begin() + 16 + 600 + static_cast<std::ptrdiff_t>(c.at));
            state[16 + 600 + c.at] = static_cast<std::uint8_t>(state[16 + 600 + c.at] + c.damage);
        }
        TemporaryFolder folder;
        const fs::path file = folder.path() / "mario.state";
        Samples::WriteBytes(file, state);
        open(file);
        TMessageBox::setNextAnswer(false);
        click("cmdRedBlocks");
        const QList<TMessageBox::Shown> boxes = shown();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes.front().text == OtherGameQuestion(file), c.asks) << boxes.front().text.toStdString();
    }
}

}  // namespace
