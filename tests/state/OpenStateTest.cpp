// The open document without the window: what each command writes and asks
// in a state made on the map or in a level, in Mario's turn or Luigi's,
// confirmed or not, changed on disk meanwhile or not; the save that asks
// before overwriting another program's change, on every container; the
// restore and what a change on disk means. Real files, backups in a
// temporary data folder. Standard C++ and GoogleTest.

#include "state/OpenState.h"
#include "state/Backups.h"
#include "state/CommandStep.h"
#include "state/StreamErrors.h"
#include "tests/support/FormatBuilders.h"
#include "tests/support/SampleStates.h"
#include "tests/support/StateFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace SaveState;
using Samples::Bytes;
using Samples::Sample;
using Samples::SampleFile;
namespace Z = Samples::ZsnesOffset;
using Changes = std::map<std::int32_t, unsigned char>;

// Backups go into a data folder of the test's own.
class BackupsHome : public ::testing::Environment {
public:
    void SetUp() override
    {
        folder_ = std::make_unique<TemporaryFolder>();
#ifdef _WIN32
        _putenv_s("LOCALAPPDATA", folder_->path().string().c_str());
#else
        setenv("XDG_DATA_HOME", folder_->path().c_str(), 1);
#endif
    }
    void TearDown() override { folder_.reset(); }

private:
    std::unique_ptr<TemporaryFolder> folder_;
};
const auto* const home = ::testing::AddGlobalTestEnvironment(new BackupsHome);

// Records the questions asked and answers the other-game question with
// otherGame, every other one from a list (yes when the list runs out),
// running what the test does while a question is open.
struct Answers {
    bool otherGame = true;
    std::vector<bool> answers;
    std::function<void(Question)> meanwhile;
    std::vector<Question> asked;
    Ask ask()
    {
        return [this](Question question) {
            asked.push_back(question);
            if (meanwhile)
                meanwhile(question);
            if (question == Question::OtherGame)
                return otherGame;
            return next < answers.size() ? answers[next++] : true;
        };
    }
    std::size_t next = 0;
};

// ------------------------------------------------ the rules, as one table

enum class Command { Save, GreenBlocks, SaveDialog };
enum class Confirmation { LooksLikeTheGame, UnlikeYes, UnlikeNo };

const char* NameOf(Command command)
{
    switch (command) {
    case Command::Save:
        return "save lives 7";
    case Command::GreenBlocks:
        return "green blocks";
    case Command::SaveDialog:
        return "save dialog";
    }
    return "";
}

// Each command × map/level × Mario/Luigi × confirmed or not × changed on
// disk or not. Another program's change is the brightness (shown in every
// moment); an unlike state has the red palace flag at 2.
TEST(OpenStateRules, EachCommandInEachMoment)
{
    struct Moment {
        const char* name;
        unsigned char mode, turn;
    };
    const Moment moments[] = {{"map, Mario", 0x0E, 0}, {"map, Luigi", 0x0E, 1}, {"level, Mario", 0x14, 0},
                              {"level, Luigi", 0x14, 1}};
    // What each command writes, by moment (besides the disk change).
    const std::map<std::pair<Command, std::string>, Changes> writes{
        {{Command::Save, "map, Mario"}, {{Z::Lives, 7}, {Z::LivesCopy, 7}}},
        {{Command::Save, "map, Luigi"}, {{Z::Lives, 7}, {Z::LuigiLivesCopy, 7}}},
        {{Command::Save, "level, Mario"}, {{Z::Lives, 7}, {Z::LivesCopy, 7}}},
        {{Command::Save, "level, Luigi"}, {{Z::Lives, 7}, {Z::LuigiLivesCopy, 7}}},
        {{Command::GreenBlocks, "map, Mario"}, {{Z::GreenBlocks, 1}, {Z::GreenBlocksCopy, 1}}},
        {{Command::GreenBlocks, "map, Luigi"}, {{Z::GreenBlocks, 1}, {Z::GreenBlocksCopy, 1}}},
        {{Command::GreenBlocks, "level, Mario"}, {{Z::GreenBlocks, 1}, {Z::GreenBlocksCopy, 1}}},
        {{Command::GreenBlocks, "level, Luigi"}, {{Z::GreenBlocks, 1}, {Z::GreenBlocksCopy, 1}}},
        // On the map the live progress goes into the image too (levels
        // passed 12 into its copy; the whole copy: OpenStateSaveGame); in a
        // level nothing is written and nothing asked.
        {{Command::SaveDialog, "map, Mario"}, {{Z::SaveDialog, 7}, {Z::LevelsPassedCopy, 12}}},
        {{Command::SaveDialog, "map, Luigi"}, {{Z::SaveDialog, 7}, {Z::LevelsPassedCopy, 12}}},
    };
    for (const Command command : {Command::Save, Command::GreenBlocks, Command::SaveDialog})
        for (const Moment& moment : moments)
            for (const Confirmation confirmation :
                 {Confirmation::LooksLikeTheGame, Confirmation::UnlikeYes, Confirmation::UnlikeNo})
                for (const bool changedOnDisk : {false, true}) {
                    SCOPED_TRACE(std::string(NameOf(command)) + ", " + moment.name + ", confirmation " +
                                 std::to_string(static_cast<int>(confirmation)) +
                                 (changedOnDisk ? ", changed on disk" : ""));
                    Changes made{{Z::GameMode, moment.mode}, {Z::PlayerTurn, moment.turn}};
                    if (confirmation != Confirmation::LooksLikeTheGame)
                        made[Z::RedBlocks] = 2;
                    StateFile state(Samples::ValidFields(made));
                    OpenState document;
                    ASSERT_TRUE(document.Open(state.path()));
                    if (changedOnDisk) {
                        std::string bytes = state.bytes();
                        bytes[Z::Brightness] = 3;
                        StateFile::Write(state.path(), bytes);
                    }
                    Answers answers;
                    answers.otherGame = confirmation != Confirmation::UnlikeNo;
                    Outcome outcome{};
                    if (command == Command::Save)
                        outcome = document.Save({{FieldId::Lives, 7}}, answers.ask());
                    else
                        outcome = document.WriteFlag(
                            command == Command::GreenBlocks ? FlagId::GreenBlocks : FlagId::SaveDialog, answers.ask());

                    const bool notOnMap = command == Command::SaveDialog && moment.mode != 0x0E;
                    std::vector<Question> asked;
                    if (confirmation != Confirmation::LooksLikeTheGame && !notOnMap)
                        asked.push_back(Question::OtherGame);
                    if (confirmation != Confirmation::UnlikeNo && changedOnDisk && command == Command::Save)
                        asked.push_back(Question::OverwriteNewer);
                    EXPECT_EQ(answers.asked, asked);
                    Changes expected = made;
                    for (const auto& [offset, value] : Samples::ValidFields({}))
                        expected.erase(offset);
                    if (notOnMap) {
                        EXPECT_EQ(outcome, Outcome::NotOnMap);
                        EXPECT_FALSE(document.canRestore());
                    } else if (confirmation == Confirmation::UnlikeNo) {
                        EXPECT_EQ(outcome, Outcome::Declined);
                        EXPECT_FALSE(document.canRestore());
                    } else {
                        EXPECT_EQ(outcome, Outcome::Written);
                        EXPECT_TRUE(document.canRestore());
                        const Changes& written = writes.at({command, moment.name});
                        for (const auto& [offset, value] : written)
                            expected[offset] = value;
                    }
                    if (changedOnDisk)
                        expected[Z::Brightness] = 3;
                    // Changes against the state as created, which already
                    // held the moment's mode and turn; the save dialog's
                    // image copy changes more bytes than these.
                    Changes now = state.changes();
                    if (command == Command::SaveDialog && !notOnMap && outcome == Outcome::Written)
                        for (auto at = now.begin(); at != now.end();)
                            at = expected.count(at->first) ? std::next(at) : now.erase(at);
                    EXPECT_EQ(now, [&] {
                        Changes differs;
                        const std::string original = state.original();
                        for (const auto& [offset, value] : expected)
                            if (static_cast<unsigned char>(original.at(static_cast<std::size_t>(offset))) != value)
                                differs[offset] = value;
                        return differs;
                    }());
                    if (command == Command::Save && outcome == Outcome::Written) {
                        EXPECT_EQ(document.fields().at(FieldId::Lives), 7);
                        EXPECT_EQ(document.fields().at(FieldId::Brightness), changedOnDisk ? 3 : 15)
                            << "after a save the document holds what the file holds";
                    }
                }
}

// "Αποθήκευση παιχνιδιού" on the map: the live progress $1EA2-$1F2E is
// copied into the image $1F49-$1FD5 the game's save writes, then the save
// menu is asked for ($1B87 = 7).
TEST(OpenStateSaveGame, TodaysProgressGoesIntoTheImageOnTheMap)
{
    StateFile state(Samples::ValidFields({{Z::GameMode, 0x0E}, {Z::GreenBlocks, 1}}));
    OpenState document;
    ASSERT_TRUE(document.Open(state.path()));
    Answers answers;
    ASSERT_EQ(document.WriteFlag(FlagId::SaveDialog, answers.ask()), Outcome::Written);
    const std::string bytes = state.bytes();
    const std::string before = state.original();
    EXPECT_EQ(static_cast<unsigned char>(bytes.at(Z::SaveDialog)), 7);
    EXPECT_EQ(static_cast<unsigned char>(bytes.at(Z::GreenBlocksCopy)), 1);
    EXPECT_EQ(static_cast<unsigned char>(bytes.at(Z::LevelsPassedCopy)), 12);
    // The events $1EA2-$1F01 (before the map places the save tile shares
    // between the players, $1F11-$1F20) land in the image as they are.
    for (std::int32_t i = 0; i < 0x60; ++i)
        EXPECT_EQ(bytes.at(static_cast<std::size_t>(0xC13 + 0x1F49 + i)),
                  before.at(static_cast<std::size_t>(0xC13 + 0x1EA2 + i)))
            << "image byte " << i;
}

// A save of no values writes nothing and asks nothing, whatever the file
// now holds; a value above 255 is no value.
TEST(OpenStateRules, NoValuesWriteNothingAndAskNothing)
{
    StateFile state(Samples::ValidFields({{Z::RedBlocks, 2}}));
    OpenState document;
    ASSERT_TRUE(document.Open(state.path()));
    StateFile::Write(state.path(), StateFile::Content(Samples::ValidFields({{Z::RedBlocks, 2}, {Z::Coins, 0x11}})));
    Answers answers;
    EXPECT_EQ(document.Save({}, answers.ask()), Outcome::NothingToWrite);
    EXPECT_EQ(document.Save({{FieldId::Lives, 300}, {FieldId::Coins, std::nullopt}}, answers.ask()),
              Outcome::NothingToWrite);
    EXPECT_TRUE(answers.asked.empty());
    EXPECT_EQ(document.fields().at(FieldId::Coins), 0x11) << "the file's values are loaded";
    EXPECT_FALSE(document.canRestore());
}

// The other-game question is asked once per opening: a yes holds for the
// file until it is opened again; a no asks again at the next command.
TEST(OpenStateRules, TheOtherGameQuestionOncePerOpening)
{
    StateFile state(Samples::ValidFields({{Z::RedBlocks, 2}}));
    OpenState document;
    ASSERT_TRUE(document.Open(state.path()));
    Answers answers;
    answers.otherGame = false;
    EXPECT_EQ(document.WriteFlag(FlagId::GreenBlocks, answers.ask()), Outcome::Declined);
    answers.otherGame = true;
    EXPECT_EQ(document.WriteFlag(FlagId::GreenBlocks, answers.ask()), Outcome::Written);
    EXPECT_EQ(document.Save({{FieldId::Lives, 9}}, answers.ask()), Outcome::Written);
    EXPECT_EQ(answers.asked, (std::vector<Question>{Question::OtherGame, Question::OtherGame}));
    ASSERT_TRUE(document.Open(state.path()));
    EXPECT_EQ(document.WriteFlag(FlagId::BlueBlocks, answers.ask()), Outcome::Written);
    EXPECT_EQ(answers.asked.size(), 3u) << "asked again after the file was opened again";
}

#ifndef _WIN32
// Another file renamed over the name while a question is open: refused,
// nothing written into either; the same for every question.
TEST(OpenStateRules, AFileRenamedOverTheNameDuringAQuestionIsRefused)
{
    for (const Question question : {Question::OtherGame, Question::OverwriteNewer, Question::Restore}) {
        SCOPED_TRACE(static_cast<int>(question));
        StateFile state(Samples::ValidFields({{Z::RedBlocks, question == Question::OtherGame ? 2 : 0}}));
        OpenState document;
        ASSERT_TRUE(document.Open(state.path()));
        Answers answers;
        if (question == Question::Restore) {
            ASSERT_EQ(document.WriteFlag(FlagId::GreenBlocks, answers.ask()), Outcome::Written);
        }
        if (question == Question::OverwriteNewer) {
            std::string bytes = state.bytes();
            bytes[Z::Coins] = 44;
            StateFile::Write(state.path(), bytes);
        }
        const fs::path other = state.folder() / "other.zst";
        const std::string theirs = StateFile::Content(Samples::ValidFields({{Z::Lives, 42}}));
        StateFile::Write(other, theirs);
        answers.meanwhile = [&](Question asked) {
            if (asked == question)
                fs::rename(other, state.path());
        };
        const std::string before = state.bytes();
        if (question == Question::Restore)
            EXPECT_THROW(document.Restore(answers.ask()), EReplacedDuringQuestion);
        else
            EXPECT_THROW(document.Save({{FieldId::Lives, 9}}, answers.ask()), EReplacedDuringQuestion);
        EXPECT_EQ(StateFile::Read(state.path()), theirs);
    }
}
#endif

// A write that fails once its backup is made: nothing written, and nothing
// to restore (the backup alone is no write).
TEST(OpenStateRules, AFailedWriteLeavesNothingToRestore)
{
    StateFile state(Samples::ValidFields({}));
    OpenState document;
    ASSERT_TRUE(document.Open(state.path()));
    SetCommandStepHook([](CommandStep step, int) {
        if (step == CommandStep::Write)
            throw EWriteError("Stream write error");
    });
    Answers answers;
    EXPECT_THROW(document.Save({{FieldId::Lives, 9}}, answers.ask()), EWriteError);
    EXPECT_THROW(document.WriteFlag(FlagId::GreenBlocks, answers.ask()), EWriteError);
    SetCommandStepHook(nullptr);
    EXPECT_TRUE(state.changes().empty());
    EXPECT_FALSE(document.canRestore());
    EXPECT_EQ(document.Restore(answers.ask()), Outcome::NothingToWrite);
    EXPECT_TRUE(answers.asked.empty());
}

#ifndef _WIN32
// A state whose name is as long as the file system takes (125 Greek
// letters, 250 bytes, and ".zst") is backed up, saved and restored. (POSIX:
// Windows' own replacement makes its new file's name from the state's.)
TEST(OpenStateRules, ALongNameIsSavedAndRestored)
{
    std::u8string name;
    for (int i = 0; i < 125; ++i)
        name += u8"\u03b1";
    StateFile state(Samples::ValidFields({}), fs::path(name + u8".zst"));
    OpenState document;
    ASSERT_TRUE(document.Open(state.path()));
    Answers answers;
    ASSERT_EQ(document.Save({{FieldId::Lives, 9}}, answers.ask()), Outcome::Written);
    EXPECT_EQ(state.changes().at(Z::Lives), 9);
    ASSERT_EQ(document.Restore(answers.ask()), Outcome::Written);
    EXPECT_TRUE(state.changes().empty());
}
#endif

// ------------------------------------------------ every field, every copy

// Every field saved at once on a real ZSNES state,
// in a state made on the map and one made in a level, in Mario's turn and
// in Luigi's; every byte that changed, by file offset.
TEST(OpenStateSave, EveryFieldIntoEveryCopyOfThePlayer)
{
    namespace At = Samples::ZsnesOffset;
    const FieldValues values{
        {FieldId::TimeHundreds, 4}, {FieldId::TimeTens, 5},  {FieldId::TimeUnits, 6}, {FieldId::LevelsPassed, 0x60},
        {FieldId::Lives, 0x62},     {FieldId::Coins, 0x2A},  {FieldId::MarioType, 3}, {FieldId::BonusGames, 0x33},
        {FieldId::Brightness, 7},   {FieldId::SpareItem, 5}, {FieldId::Yoshi, 0x0A}};
    // Levels passed (and its image copy), brightness, the live bytes and
    // Yoshi: the same in every row.
    const std::map<std::int32_t, unsigned char> common{
        {At::LevelsPassed, 0x60}, {At::LevelsPassedCopy, 0x60}, {At::Brightness, 7},    {At::Lives, 0x62},
        {At::Coins, 0x2A},        {At::MarioType, 3},           {At::SpareItemCopy, 5}, {At::YoshiCarried, 0x0A},
        {At::YoshiColour, 0x0A}};
    // The time counts in a level only; on the map the level's header sets
    // it.
    const std::map<std::int32_t, unsigned char> time{{At::TimeHundreds, 4}, {At::TimeTens, 5}, {At::TimeUnits, 6}};
    const std::map<std::int32_t, unsigned char> mario{{At::LivesCopy, 0x62},  {At::CoinsCopy, 0x2A},
                                                      {At::MarioTypeCopy, 3}, {At::BonusGames, 0x33},
                                                      {At::SpareItem, 5},     {At::Yoshi, 0x0A}};
    const std::map<std::int32_t, unsigned char> luigi{{At::LuigiLivesCopy, 0x62},  {At::LuigiCoinsCopy, 0x2A},
                                                      {At::LuigiMarioTypeCopy, 3}, {At::LuigiBonusGames, 0x33},
                                                      {At::LuigiSpareItem, 5},     {At::LuigiYoshi, 0x0A}};
    struct Row {
        const char* name;
        unsigned char mode, turn;
        bool time;
        const std::map<std::int32_t, unsigned char>& player;
    };
    const Row rows[] = {{"map, Mario", 0x0E, 0, false, mario},
                        {"map, Luigi", 0x0E, 1, false, luigi},
                        {"level, Mario", 0x14, 0, true, mario},
                        {"level, Luigi", 0x14, 1, true, luigi}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StateFile state({{At::GameMode, row.mode}, {At::PlayerTurn, row.turn}});
        OpenState document;
        ASSERT_TRUE(document.Open(state.path()));
        Answers answers;
        EXPECT_EQ(document.Save(values, answers.ask()), Outcome::Written);
        EXPECT_TRUE(answers.asked.empty());
        std::map<std::int32_t, unsigned char> expected = common;
        expected.insert(row.player.begin(), row.player.end());
        if (row.time)
            expected.insert(time.begin(), time.end());
        EXPECT_EQ(state.changes(), expected);
    }
}

// ------------------------------------------------ every container

// The field bytes the sample states are built with: made in a level
// (TestRam's game mode $34, turn $D3: Mario's), with a red Yoshi along.
const std::map<std::uint32_t, std::uint8_t> Stored{{0x0F31, 2},  {0x0F32, 9}, {0x0F33, 5},  {0x1F2E, 11}, {0x0DBE, 4},
                                                   {0x0DBF, 33}, {0x0019, 3}, {0x0DB8, 3},  {0x0F48, 8},  {0x0DAE, 13},
                                                   {0x0DBC, 5},  {0x0DC2, 5}, {0x0DBA, 10}, {0x0DC1, 1},  {0x13C7, 10}};

// A byte of the RAM no field uses, that an emulator's later save changes.
constexpr std::uint32_t Elsewhere = 0x0102;

Bytes Ram(const std::map<std::uint32_t, std::uint8_t>& changes = {})
{
    Bytes ram = FormatBuilders::TestRam(3);
    for (const auto& [address, value] : Stored)
        ram[address] = value;
    for (const auto& [address, value] : changes)
        ram[address] = value;
    return ram;
}

// The values of a save that changes lives to 7 and coins to 50.
FieldValues Edited()
{
    return {{FieldId::Lives, 7}, {FieldId::Coins, 50}};
}

Bytes Holding(const Sample& sample, const Bytes& ram)
{
    return sample.decode(sample.build(ram));
}

// How many times the overwrite question was asked.
long Overwrites(const Answers& answers)
{
    return std::count(answers.asked.begin(), answers.asked.end(), Question::OverwriteNewer);
}

class EverySampleOpen : public ::testing::TestWithParam<Sample> {};

std::string SampleName(const ::testing::TestParamInfo<Sample>& info)
{
    return Samples::TestName(info.param);
}

TEST_P(EverySampleOpen, SavesWithoutAskingWhenNothingChangedMeanwhile)
{
    SampleFile file(GetParam(), Ram());
    OpenState document;
    ASSERT_TRUE(document.Open(file.path()));
    Answers answers;
    EXPECT_EQ(document.Save(Edited(), answers.ask()), Outcome::Written);
    EXPECT_EQ(Overwrites(answers), 0);
    EXPECT_EQ(file.decoded(), Holding(GetParam(), Ram({{0x0DBE, 7}, {0x0DB4, 7}, {0x0DBF, 50}, {0x0DB6, 50}})));
    EXPECT_EQ(document.fields().at(FieldId::Lives), 7);
    EXPECT_EQ(document.fields().at(FieldId::Coins), 50);
    EXPECT_EQ(document.fields().at(FieldId::Brightness), 13);
}

// Another program changed the lives since they were loaded: "no" keeps its
// file as it is and its values become the loaded ones.
TEST_P(EverySampleOpen, AnotherProgramsChangeIsKeptWhenTheAnswerIsNo)
{
    SampleFile file(GetParam(), Ram());
    OpenState document;
    ASSERT_TRUE(document.Open(file.path()));
    file.Rewrite(Ram({{0x0DBE, 9}}));
    const Bytes theirs = file.bytes();
    Answers answers;
    answers.answers = {false};
    EXPECT_EQ(document.Save(Edited(), answers.ask()), Outcome::KeptNewer);
    EXPECT_EQ(Overwrites(answers), 1);
    EXPECT_EQ(file.bytes(), theirs);
    EXPECT_EQ(document.fields().at(FieldId::Lives), 9);
    EXPECT_EQ(document.fields().at(FieldId::Coins), 33);
    EXPECT_FALSE(document.canRestore());
}

// "Yes" writes the values that changed and keeps the other program's newer
// values of the others; the document then holds what the file holds.
TEST_P(EverySampleOpen, AYesWritesTheChangedValuesAndKeepsTheOthersNewerOnes)
{
    SampleFile file(GetParam(), Ram());
    OpenState document;
    ASSERT_TRUE(document.Open(file.path()));
    file.Rewrite(Ram({{0x0DBF, 60}, {0x0DB6, 60}}));
    Answers answers;
    EXPECT_EQ(document.Save({{FieldId::Lives, 7}}, answers.ask()), Outcome::Written);
    EXPECT_EQ(Overwrites(answers), 1);
    EXPECT_EQ(file.decoded(), Holding(GetParam(), Ram({{0x0DBE, 7}, {0x0DB4, 7}, {0x0DBF, 60}, {0x0DB6, 60}})));
    EXPECT_EQ(document.fields().at(FieldId::Coins), 60);
}

// The emulator saves into the slot again while the question is open: the
// file is read afresh before the second comparison, so that the newer
// coins are asked about too, and "yes" writes the values into the
// emulator's newest save (its other bytes kept), never into a stale copy.
TEST_P(EverySampleOpen, AFileRewrittenWhileTheQuestionIsOpenIsReadAgain)
{
    SampleFile file(GetParam(), Ram());
    OpenState document;
    ASSERT_TRUE(document.Open(file.path()));
    file.Rewrite(Ram({{0x0DBE, 9}}));
    Answers answers;
    answers.meanwhile = [&](Question question) {
        if (question == Question::OverwriteNewer && Overwrites(answers) == 1)
            file.Rewrite(Ram({{0x0DBE, 9}, {0x0DBF, 60}, {Elsewhere, 0x5A}}));
    };
    EXPECT_EQ(document.Save(Edited(), answers.ask()), Outcome::Written);
    EXPECT_EQ(Overwrites(answers), 2);
    EXPECT_EQ(file.decoded(),
              Holding(GetParam(), Ram({{0x0DBE, 7}, {0x0DB4, 7}, {0x0DBF, 50}, {0x0DB6, 50}, {Elsewhere, 0x5A}})));
}

// The restore puts back the file as it was before the first write and
// backs up what it holds now; asked with the plain question when the file
// is what Kestrove last wrote, with the other one when it changed since.
TEST_P(EverySampleOpen, RestorePutsBackTheFirstWritesOriginal)
{
    for (const bool changedSince : {false, true}) {
        SCOPED_TRACE(changedSince ? "changed since" : "as Kestrove wrote it");
        SampleFile file(GetParam(), Ram());
        OpenState document;
        ASSERT_TRUE(document.Open(file.path()));
        EXPECT_FALSE(document.canRestore());
        Answers answers;
        ASSERT_EQ(document.Save(Edited(), answers.ask()), Outcome::Written);
        ASSERT_EQ(document.Save({{FieldId::Lives, 8}}, answers.ask()), Outcome::Written);
        if (changedSince)
            file.Rewrite(Ram({{Elsewhere, 0x77}}));
        const Bytes current = file.bytes();
        answers.asked.clear();
        answers.answers = {false};
        answers.next = 0;
        EXPECT_EQ(document.Restore(answers.ask()), Outcome::Declined);
        EXPECT_EQ(file.bytes(), current) << "a no leaves the file";
        answers.asked.clear();
        answers.answers = {};
        answers.next = 0;
        EXPECT_EQ(document.Restore(answers.ask()), Outcome::Written);
        const Question expected = changedSince ? Question::RestoreChanged : Question::Restore;
        EXPECT_EQ(answers.asked, std::vector<Question>{expected});
        EXPECT_EQ(file.bytes(), file.original());
        EXPECT_EQ(document.fields().at(FieldId::Lives), 4);
        // The newest backup is what the file held before the restore.
        std::vector<fs::path> copies;
        for (const auto& entry : fs::directory_iterator(Backups::FolderOf(file.path())))
            if (entry.path().filename() != "path.txt")
                copies.push_back(entry.path());
        std::sort(copies.begin(), copies.end());
        ASSERT_EQ(copies.size(), 2u);
        EXPECT_EQ(Samples::ReadBytes(copies.front()), file.original());
        EXPECT_EQ(Samples::ReadBytes(copies.back()), current);
    }
}

#ifndef _WIN32

// Opened through a symbolic link: the save reaches the file the link leads
// to, and the link stays a link to it; nothing is left beside them.
TEST_P(EverySampleOpen, ASaveThroughALinkReachesItsTargetAndKeepsTheLink)
{
    SampleFile file(GetParam(), Ram());
    const fs::path link = file.folder() / "current";
    fs::create_symlink(file.path(), link);
    OpenState document;
    ASSERT_TRUE(document.Open(link));
    Answers answers;
    EXPECT_EQ(document.Save(Edited(), answers.ask()), Outcome::Written);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), file.path());
    EXPECT_EQ(file.decoded(), Holding(GetParam(), Ram({{0x0DBE, 7}, {0x0DB4, 7}, {0x0DBF, 50}, {0x0DB6, 50}})));
    // The folder's names in byte order ("Slot 1.bst" comes before "current").
    std::vector<std::string> names{"current", GetParam().fileName};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(file.entries(), names);
}

#endif

INSTANTIATE_TEST_SUITE_P(Containers, EverySampleOpen, ::testing::ValuesIn(Samples::All()), SampleName);

// ------------------------------------------------ a change on disk

TEST(OpenStateRefresh, WhatAChangeOnDiskMeans)
{
    struct Case {
        const char* name;
        bool editsPending;
        int change;  // 0: none, 1: a shown value, 2: a byte not shown, 3: removed
        DiskChange expected;
        int coinsAfter;
    };
    const Case cases[] = {
        {"Kestrove's own write or nothing", false, 0, DiskChange::None, 10},
        {"a byte no field shows", false, 2, DiskChange::None, 10},
        {"a shown value, no edits", false, 1, DiskChange::Reloaded, 44},
        {"a shown value, edits pending", true, 1, DiskChange::Pending, 10},
        {"removed", false, 3, DiskChange::Gone, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateFile state(Samples::ValidFields({}));
        OpenState document;
        ASSERT_TRUE(document.Open(state.path()));
        std::string bytes = state.bytes();
        if (c.change == 1)
            bytes[Z::Coins] = 44;
        if (c.change == 2)
            bytes[Z::GameMode + 2] = 0x33;
        if (c.change == 3)
            fs::remove(state.path());
        else
            StateFile::Write(state.path(), bytes);
        EXPECT_EQ(document.Refresh(c.editsPending), c.expected);
        EXPECT_EQ(document.fields().at(FieldId::Coins), c.coinsAfter);
    }
}

}  // namespace
