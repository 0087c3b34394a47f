// Start-up: the command line, the windows as the program wires them, and a
// state named on the command line opened once the editor window is up.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "editor/About.h"
#include "editor/EditorWindow.h"
#include "editor/Startup.h"
#include "platform/Application.h"
#include "platform/MessageBoxes.h"
#include "platform/OpenDialog.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/GuiTest.h"
#include "tests/support/StateFile.h"

namespace {

using Fields = std::map<std::int32_t, unsigned char>;

// Takes the arguments by value, because it puts a program name in front of them and hands out
// writable pointers into the strings. Callers such as the table below therefore list only what a
// user would type.
CommandLine Parse(std::vector<std::string> arguments)
{
    // This has to come before any pointer is collected: inserting at the front moves the strings
    // and may reallocate the vector, which would leave earlier data() pointers dangling.
    arguments.insert(arguments.begin(), "kestrove");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // Like the argv of main, the array ends in a null pointer that the count leaves out. For
    // {"-reverse", "-h"} the count is 3 while argv holds 4 entries.
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(arguments.size()), argv.data());
}

// Both command line tests compare against this text in full, down to the spacing and the last
// newline, so a change of wording in the program has to be made here too.
const QString Help = QStringLiteral("Χρήση: kestrove [επιλογές] [αρχείο]\n"
                                    "Επεξεργαστής αποθηκευμένων παιχνιδιών του Super Mario World των ZSNES, Snes9x, "
                                    "RetroArch, Mednafen, bsnes, higan, ares και Mesen.\n"
                                    "\n"
                                    "Επιλογές:\n"
                                    "  -h, --help     Εμφανίζει αυτή τη βοήθεια.\n"
                                    "  -v, --version  Εμφανίζει την έκδοση του προγράμματος.\n"
                                    "\n"
                                    "Ορίσματα:\n"
                                    "  αρχείο         Το αποθηκευμένο παιχνίδι που θα ανοίξει.\n");

// A mistake's message: why, then the short usage line.
QString Mistake(const char* why)
{
    // The reason is decoded as UTF-8 before it replaces %1, so Greek text survives. The usage line
    // is the same as the first line of Help.
    return QStringLiteral("kestrove: %1\nΧρήση: kestrove [επιλογές] [αρχείο]\n").arg(QString::fromUtf8(why));
}

// Every kind of argument: files (as the system's bytes), the program's
// options, Qt's options before "--" (set aside for Qt) and after it (files),
// and each mistake, with the whole output each prints.
TEST(CommandLineTest, FileOptionsQtsOptionsAndMistakes)
{
    using Action = CommandLine::Action;
    using Strings = std::vector<std::string>;
    // The file is optional so that naming no file stays distinct from any name, even an empty one.
    // Run rows expect no output.
    struct Case {
        Strings arguments;
        Action action;
        std::optional<std::string> file;  // the name's bytes
        Strings qtOptions;
        QString output;  // the whole output
    };
    // An option that takes a value swallows the next argument: in {"-style", "fusion", "a.zst"}
    // both of the first two go to qtOptions and only a.zst counts as a file. Files are counted
    // across "--", so {"a.zst", "--", "-reverse"} names two and is refused. Error rows expect
    // neither a file nor Qt options, even where files were given.
    const Case cases[] = {
        {{}, Action::Run, std::nullopt, {}, ""},
        {{"/tmp/mario.zst"}, Action::Run, "/tmp/mario.zst", {}, ""},
        {{"Σώσιμο 1.zs1"}, Action::Run, "Σώσιμο 1.zs1", {}, ""},
        // Bytes that are no text arrive as they are.
        {{"/tmp/a\xff.zst"}, Action::Run, "/tmp/a\xff.zst", {}, ""},
        {{"--", "-x.zst"}, Action::Run, "-x.zst", {}, ""},
        // "-" alone is a file's name, not an option.
        {{"-"}, Action::Run, "-", {}, ""},
        {{"-reverse", "-"}, Action::Run, "-", {"-reverse"}, ""},
        // Qt's own options count before "--" only.
        {{"-reverse", "a.zst"}, Action::Run, "a.zst", {"-reverse"}, ""},
        {{"a.zst", "--reverse"}, Action::Run, "a.zst", {"--reverse"}, ""},
        {{"-style", "fusion", "a.zst"}, Action::Run, "a.zst", {"-style", "fusion"}, ""},
        {{"-style=fusion", "-platform", "offscreen"},
         Action::Run,
         std::nullopt,
         {"-style=fusion", "-platform", "offscreen"},
         ""},
        {{"--", "-reverse"}, Action::Run, "-reverse", {}, ""},
        {{"--", "-session"}, Action::Run, "-session", {}, ""},
        {{"-reverse", "--", "-style"}, Action::Run, "-style", {"-reverse"}, ""},
        {{"--help"}, Action::Help, std::nullopt, {}, Help},
        {{"-h"}, Action::Help, std::nullopt, {}, Help},
        {{"-reverse", "-h"}, Action::Help, std::nullopt, {"-reverse"}, Help},
        {{"--version"}, Action::Version, std::nullopt, {}, "Kestrove 1.0.0.0\n"},
        {{"-v"}, Action::Version, std::nullopt, {}, "Kestrove 1.0.0.0\n"},
        {{"--bogus"}, Action::Error, std::nullopt, {}, Mistake("Άγνωστη επιλογή 'bogus'.")},
        {{"-x.zst"}, Action::Error, std::nullopt, {}, Mistake("Άγνωστη επιλογή 'x.zst'.")},
        {{"a.zst", "b.zst"}, Action::Error, std::nullopt, {}, Mistake("ένα μόνο αρχείο, όχι 2")},
        {{"a.zst", "--", "-reverse"}, Action::Error, std::nullopt, {}, Mistake("ένα μόνο αρχείο, όχι 2")},
        {{"-style"}, Action::Error, std::nullopt, {}, Mistake("Λείπει τιμή μετά το '-style'.")},
        {{"-reverse=yes"}, Action::Error, std::nullopt, {}, Mistake("Άγνωστη επιλογή 'reverse'.")},
    };
    for (const Case& c : cases) {
        std::string args;
        for (const auto& a : c.arguments)
            args += a + ' ';
        SCOPED_TRACE(args);
        const CommandLine result = Parse(c.arguments);
        EXPECT_EQ(result.action, c.action);
        EXPECT_EQ(result.file.has_value(), c.file.has_value());
        // A mismatch in presence has already been reported one line up. This guard keeps it from
        // turning into a read of an empty optional, so the remaining checks still run.
        if (result.file && c.file) {
            // Compares the path's own bytes with no text conversion, which is what lets the row
            // with the \xff byte be checked exactly.
            EXPECT_EQ(result.file->native(), *c.file);
        }
        EXPECT_EQ(result.qtOptions, c.qtOptions);
        EXPECT_EQ(result.output, c.output);
    }
}

// The built program without a display (a console, as over ssh): what it
// prints where, and its exit status, for help, the version and every kind
// of mistake.
TEST(CommandLineTest, TheProgramAnswersOnItsStandardStreamsWithoutADisplay)
{
    // A row expects its text on one stream and nothing on the other: status 0 goes with standard
    // output, status 2 with standard error.
    struct Case {
        QStringList arguments;
        int status;
        QString out, err;  // each stream's whole output
    };
    // Every row must end before a window is needed. A file beside -v does not matter: {"-v",
    // "mario.zst"} still prints the version and exits with 0.
    const Case cases[] = {
        {{"--version"}, 0, "Kestrove 1.0.0.0\n", ""},
        {{"--help"}, 0, Help, ""},
        {{"-v", "mario.zst"}, 0, "Kestrove 1.0.0.0\n", ""},
        {{"-reverse", "--help"}, 0, Help, ""},
        {{"--bogus"}, 2, "", Mistake("Άγνωστη επιλογή 'bogus'.")},
        {{"a.zst", "b.zst"}, 2, "", Mistake("ένα μόνο αρχείο, όχι 2")},
        {{"-style"}, 2, "", Mistake("Λείπει τιμή μετά το '-style'.")},
        {{"--", "a.zst", "-reverse"}, 2, "", Mistake("ένα μόνο αρχείο, όχι 2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QProcess program;
        // Starts from the full environment, so that whatever else the program needs to run is
        // kept, and drops only the variables that pick a display. If QT_QPA_PLATFORM stayed set to
        // offscreen, for example, a program that started its GUI too early would still pass.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QLatin1String(name));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(KESTROVE_PROGRAM), c.arguments);
        // Also fails when the program could not be started. The test stops here because the exit
        // code and the streams mean nothing until the process has ended.
        ASSERT_TRUE(program.waitForFinished(60000));
        // Checked apart from the exit code, which is not meaningful after a crash.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.status);
        EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()), c.out);
        EXPECT_EQ(QString::fromUtf8(program.readAllStandardError()), c.err);
    }
}

// Gives each test its own TApplication and windows, wired by CreateWindows, with message boxes
// recorded so that a test can read them back through takeShown.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TMessageBox::resetTestHooks();
        TMessageBox::setRecording(true);
        // The title is static and would otherwise carry over from an earlier test. With this
        // placeholder, a later "Kestrove" can only have been set during CreateWindows or after it.
        TApplication::setTitle(QStringLiteral("not yet set"));
        application = std::make_unique<TApplication>();
        editor = CreateWindows(*application);
        editor->show();
    }
    void TearDown() override
    {
        // The application goes first, while the recording set in SetUp is still in force, and the
        // hooks are reset last.
        application.reset();
        TMessageBox::resetTestHooks();
    }
    // The default QWidget is enough for isEnabled; a caller that needs text() or a click names the
    // exact class.
    template <class T = QWidget> T* control(const char* name) { return FindControl<T>(editor, name); }

    std::unique_ptr<TApplication> application;
    // Not owned here: the fixture destroys only the application. After TearDown the pointer must
    // not be used until SetUp has assigned it again.
    TfrmKestrove* editor = nullptr;
};

TEST_F(StartupTest, TitleComesFirstThenTheEditorAsMainWindowThenTheAboutWindow)
{
    EXPECT_EQ(TApplication::title(), QStringLiteral("Kestrove"));
    EXPECT_EQ(application->mainForm(), editor);
    TfrmAbout* about = nullptr;
    // topLevelWidgets lists hidden windows too, so the About window can be found before it has
    // ever been shown.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TfrmAbout*>(window))
            about = form;
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(about->isVisible()) << "the About window is made hidden";
    // Made after the title was set, it shows the title.
    EXPECT_EQ(FindControl<QLabel>(about, "lblName")->text(), QStringLiteral("Kestrove"));
}

TEST_F(StartupTest, TheAboutCommandShowsTheAboutWindowMadeAtStartUp)
{
    TfrmAbout* shown = nullptr;
    QString name;
    // Queued before the click because it has to run while the click is still being handled: shown
    // is tested as soon as the click returns. The lambda writes to locals by reference, so it must
    // fire before the test ends.
    QTimer::singleShot(0, editor, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* about = qobject_cast<TfrmAbout*>(window); about && about->isVisible())
                shown = about;
        // A failed assertion here leaves only the lambda, not the test, which is why the same
        // check is repeated after the click.
        ASSERT_NE(shown, nullptr) << "the About command showed no About window";
        name = FindControl<QLabel>(shown, "lblName")->text();
        QTest::mouseClick(FindControl<QPushButton>(shown, "Button1"), Qt::LeftButton);
    });
    QTest::mouseClick(control<QPushButton>("cmdAbout"), Qt::LeftButton);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->objectName(), QStringLiteral("frmAbout"));
    // The title was set before the About window was made: it shows it.
    EXPECT_EQ(name, QStringLiteral("Kestrove"));
    // Reading shown again relies on Button1 hiding the window, not destroying it.
    EXPECT_FALSE(shown->isVisible());
}

TEST_F(StartupTest, AStateOnTheCommandLineOpensOnceTheWindowIsUp)
{
    StateFile state(Fields{{Samples::ZsnesOffset::Lives, 7}, {Samples::ZsnesOffset::Coins, 42}});
    // The window is already visible from SetUp, yet the opening is still expected to wait for the
    // event loop. Save is disabled right after this call and enabled once processEvents has run.
    OpenWhenShown(editor, state.path());
    EXPECT_FALSE(control("cmdSave")->isEnabled()) << "opened before the window was up";
    QCoreApplication::processEvents();
    EXPECT_TRUE(TMessageBox::takeShown().isEmpty());
    EXPECT_TRUE(control("cmdSave")->isEnabled());
    EXPECT_EQ(control<QLineEdit>("txtLives")->text(), QStringLiteral("7"));
    EXPECT_EQ(control<QLineEdit>("txtCoins")->text(), QStringLiteral("42"));
    EXPECT_EQ(editor->stateFile(), state.path());
    // The Open dialog starts where that file is.
    EXPECT_EQ(editor->cdcLoadZST()->fileName(), QPath(state.path()));
    // Opening must only read: the file still holds 7 lives and 42 coins, with no byte altered.
    EXPECT_TRUE(state.changes().empty());
}

TEST_F(StartupTest, AFileThatFailsShowsItsErrorOnceAndTheEditorStaysAsAtAPlainStart)
{
    // Used only for its folder. The folder exists, so for missing.zst the file itself is the one
    // thing that is absent.
    StateFile state;
    const std::filesystem::path script = state.folder() / "x.zsh";
    StateFile::Write(script, "#!/bin/sh\necho hi\n");
    const std::filesystem::path missing = state.folder() / "missing.zst";
    struct Case {
        std::filesystem::path file;
        QString error;
    };
    const Case cases[] = {
        {script, NotAStateMessage(script)},
        {missing, QStringLiteral("Cannot open file %1.").arg(QPath(missing))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        // The test framework has already run SetUp once, so each case first takes that down and
        // then builds a fresh editor. A leftover from the first failure cannot affect the second,
        // and the last editor is left for the framework's own TearDown.
        TearDown();
        SetUp();
        OpenWhenShown(editor, c.file);
        QCoreApplication::processEvents();
        const auto shown = TMessageBox::takeShown();
        // Exactly one box: none would mean a silent failure, two a repeated report. Stopping here
        // also protects the shown[0] reads below.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
        EXPECT_EQ(shown[0].text, c.error);
        EXPECT_FALSE(control("cmdSave")->isEnabled());
        EXPECT_FALSE(control("txtLives")->isEnabled());
        EXPECT_TRUE(editor->stateFile().empty());
    }
    // The rejected script must come through with its contents unchanged.
    EXPECT_EQ(StateFile::Read(script), "#!/bin/sh\necho hi\n");
}

}  // namespace
