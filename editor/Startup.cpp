#include "editor/Startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScopeGuard>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <optional>
#include <string_view>

#include "editor/About.h"
#include "editor/Appearance.h"
#include "editor/EditorWindow.h"
#include "platform/Application.h"
#include "platform/Command.h"
#include "resources/AppInfo.h"

namespace {

// The command-line parser's own texts, in Greek like the rest of the program.
class CommandLineTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QCommandLineParser") != 0)
            return {};
        static const struct {
            const char* english;
            const char* greek;
        } texts[] = {
            {"Usage: %1", "Χρήση: %1"},
            {"Options:", "Επιλογές:"},
            {"Arguments:", "Ορίσματα:"},
            {"[options]", "[επιλογές]"},
            {"Unknown option '%1'.", "Άγνωστη επιλογή '%1'."},
            {"Unknown options: %1.", "Άγνωστες επιλογές: %1."},
            {"Missing value after '%1'.", "Λείπει τιμή μετά το '%1'."},
            {"Unexpected value after '%1'.", "Απρόσμενη τιμή μετά το '%1'."},
        };
        for (const auto& text : texts)
            if (qstrcmp(sourceText, text.english) == 0)
                return QString::fromUtf8(text.greek);
        return {};
    }
};

const QString Usage = QStringLiteral("Χρήση: kestrove [επιλογές] [αρχείο]");

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // The parser's own texts (usage, headings, errors) in Greek too.
    CommandLineTexts texts;
    QCoreApplication::installTranslator(&texts);
    const auto uninstall = qScopeGuard([&texts] { QCoreApplication::removeTranslator(&texts); });

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Επεξεργαστής αποθηκευμένων παιχνιδιών του Super Mario World για τον ZSNES."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Εμφανίζει αυτή τη βοήθεια."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Εμφανίζει την έκδοση του προγράμματος."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("αρχείο"),
                                 QStringLiteral("Το αποθηκευμένο παιχνίδι (*.zs*) που θα ανοίξει."),
                                 QStringLiteral("[αρχείο]"));

    CommandLine result;
    const auto fail = [&result](const QString& why) {
        result.action = CommandLine::Action::Error;
        result.output = QStringLiteral("kestrove: %1\n%2\n").arg(why, Usage);
        return result;
    };
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::Help;
        result.output = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::Version;
        result.output = QStringLiteral("Kestrove %1\n").arg(QString::fromLatin1(KestroveVersion));
        return result;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return fail(QStringLiteral("ένα μόνο αρχείο, όχι %1").arg(files.size()));
    if (files.size() == 1) {
        // The file's name as the system gave it, not as text: the one
        // argument that is not an option.
        bool optionsEnded = false;
        for (int i = 1; i < argc; ++i) {
            const std::string argument(argv[i]);
            if (!optionsEnded && argument == "--") {
                optionsEnded = true;
                continue;
            }
            if (!optionsEnded && argument.size() > 1 && argument.front() == '-')
                continue;
            result.file = std::filesystem::path(argument);
            break;
        }
    }
    return result;
}

TfrmKestrove* CreateWindows(TApplication& application)
{
    TApplication::setTitle(QStringLiteral("Kestrove"));
    auto* frmKestrove = application.createForm<TfrmKestrove>();
    auto* frmAbout = application.createForm<TfrmAbout>();
    frmKestrove->setAboutForm(frmAbout);
    return frmKestrove;
}

void OpenWhenShown(TfrmKestrove* editor, const std::filesystem::path& file)
{
    QTimer::singleShot(0, editor, [editor, file] { RunCommand([&] { editor->OpenStateFile(file); }); });
}

namespace {

// Prints what --help and --version ask for, or a mistake's usage message;
// the exit status, or nothing for a command line that runs the editor.
std::optional<int> Answer(const CommandLine& commandLine)
{
    switch (commandLine.action) {
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
        std::fputs(commandLine.output.toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Error:
        std::fputs(commandLine.output.toLocal8Bit().constData(), stderr);
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    return std::nullopt;
}

// Whether the command line asks for help or the version, which a console
// without a display can answer too.
bool AsksForHelpOrVersion(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--")
            return false;
        if (argument == "-h" || argument == "--help" || argument == "-v" || argument == "--version")
            return true;
    }
    return false;
}

void NameTheApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Kestrove"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(KestroveVersion));
}

}  // namespace

int RunKestrove(int& argc, char** argv)
{
    if (AsksForHelpOrVersion(argc, argv)) {
        // No window: answered without a display. A command line that also
        // holds the GUI's own options goes on to the full start-up.
        int consoleArgc = argc;
        QCoreApplication console(consoleArgc, argv);
        NameTheApplication();
        const CommandLine commandLine = ParseCommandLine(argc, argv);
        if (commandLine.action == CommandLine::Action::Help || commandLine.action == CommandLine::Action::Version)
            return *Answer(commandLine);
    }

    QApplication qtApplication(argc, argv);
    NameTheApplication();
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    if (const auto status = Answer(commandLine))
        return *status;

    ApplyAppearance();
    TApplication application;
    TfrmKestrove* editor = CreateWindows(application);
    if (commandLine.file)
        OpenWhenShown(editor, *commandLine.file);
    return application.run();
}
