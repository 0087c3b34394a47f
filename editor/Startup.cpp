#include "editor/Startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScopeGuard>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/About.h"
#include "editor/Appearance.h"
#include "editor/EditorWindow.h"
#include "editor/InstanceSlot.h"
#include "platform/Application.h"
#include "platform/Command.h"
#include "platform/TextTable.h"
#include "resources/AppInfo.h"

namespace {

// The command-line parser's own texts, in Greek like the rest of the program.
const TTextTable::Text CommandLineTexts[] = {
    {"QCommandLineParser", "Usage: %1", "Χρήση: %1"},
    {"QCommandLineParser", "Options:", "Επιλογές:"},
    {"QCommandLineParser", "Arguments:", "Ορίσματα:"},
    {"QCommandLineParser", "[options]", "[επιλογές]"},
    {"QCommandLineParser", "Unknown option '%1'.", "Άγνωστη επιλογή '%1'."},
    {"QCommandLineParser", "Unknown options: %1.", "Άγνωστες επιλογές: %1."},
    {"QCommandLineParser", "Missing value after '%1'.", "Λείπει τιμή μετά το '%1'."},
    {"QCommandLineParser", "Unexpected value after '%1'.", "Απρόσμενη τιμή μετά το '%1'."},
};

const QString Usage = QStringLiteral("Χρήση: kestrove [επιλογές] [αρχείο]");

// Qt's own command-line options (QGuiApplication's, QApplication's and the
// X11 platform's), with one dash or two, as Qt takes them; those that take a
// value take the next argument or "=value". This is their one list in the
// program: Qt publishes none. Each class picks its own out of argv by
// comparing names in its start-up code (QGuiApplicationPrivate::init,
// QApplicationPrivate::process_cmdline, the platform plugin's constructor)
// and only documents them (QGuiApplication's and QApplication's reference
// pages, "Supported Command-Line Options"), so the names are the ones those
// pages give for Qt 6, the X11 platform's included. Parsing argv with a
// QApplication first is no way out either: it would need a display, and
// help, the version and every mistake are answered without one.
const char* const QtOptionsWithValue[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "qwindowicon",
    "qwindowtitle",
    "session",
    "display",
    "name",
    "geometry",
    "title",
    "icon",
    "style",
    "stylesheet",
    "visual",
    "ncols",
    "cmap",
    "im",
    "dialogs",
    "qmljsdebugger",
};
const char* const QtOptionsAlone[] = {
    "reverse", "widgetcount", "nograb", "dograb", "sync", "testability",
};

// The option's name without its dashes and "=value", or empty for what is
// no option of Qt's.
std::string QtOptionName(const std::string& argument, bool& withValue, bool& valueAttached)
{
    if (argument.size() < 2 || argument[0] != '-' || argument == "--")
        return {};
    std::string name = argument.substr(argument[1] == '-' ? 2 : 1);
    const auto equals = name.find('=');
    valueAttached = equals != std::string::npos;
    if (valueAttached)
        name.resize(equals);
    for (const char* option : QtOptionsWithValue)
        if (name == option) {
            withValue = true;
            return name;
        }
    for (const char* option : QtOptionsAlone)
        if (name == option && !valueAttached) {
            withValue = false;
            return name;
        }
    return {};
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv)
{
    CommandLine result;
    const auto fail = [&result](const QString& why) {
        result.action = CommandLine::Action::Error;
        result.output = QStringLiteral("kestrove: %1\n%2\n").arg(why, Usage);
        result.qtOptions.clear();
        return result;
    };

    // Qt's options are set aside before "--"; the program's own arguments
    // are kept as the system's bytes and as text.
    std::vector<std::string> own;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument(argv[i]);
        bool withValue = false, valueAttached = false;
        if (!optionsEnded && argument == "--")
            optionsEnded = true;
        else if (const std::string name =
                     optionsEnded ? std::string() : QtOptionName(argument, withValue, valueAttached);
                 !name.empty()) {
            result.qtOptions.push_back(argument);
            if (withValue && !valueAttached) {
                if (i + 1 >= argc)
                    return fail(QStringLiteral("Λείπει τιμή μετά το '%1'.").arg(QString::fromLocal8Bit(argv[i])));
                result.qtOptions.emplace_back(argv[++i]);
            }
            continue;
        }
        own.push_back(argument);
    }
    QStringList arguments{QStringLiteral("kestrove")};
    for (const std::string& argument : own)
        arguments << QString::fromLocal8Bit(argument.c_str());

    // The parser's own texts (usage, headings, errors) in Greek too, where
    // there is an application object to translate them.
    TTextTable texts(CommandLineTexts);
    const bool translated = QCoreApplication::instance() != nullptr;
    if (translated)
        QCoreApplication::installTranslator(&texts);
    const auto uninstall = qScopeGuard([&texts, translated] {
        if (translated)
            QCoreApplication::removeTranslator(&texts);
    });

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Επεξεργαστής αποθηκευμένων παιχνιδιών του Super Mario World των ZSNES, Snes9x, RetroArch, "
                       "Mednafen, bsnes, higan, ares και Mesen."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Εμφανίζει αυτή τη βοήθεια."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Εμφανίζει την έκδοση του προγράμματος."));
    // "-x.zst" is one unknown option, not five.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("αρχείο"), QStringLiteral("Το αποθηκευμένο παιχνίδι που θα ανοίξει."),
                                 QStringLiteral("[αρχείο]"));

    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::Help;
        // The usage line names the program as a user calls it, not by the
        // path it was started from.
        QString text = parser.helpText();
        text.replace(0, text.indexOf(u'\n'), Usage);
        result.output = text;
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
        bool ended = false;
        for (const std::string& argument : own) {
            if (!ended && argument == "--") {
                ended = true;
                continue;
            }
            if (!ended && argument.size() > 1 && argument.front() == '-')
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

void NameTheApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Kestrove"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(KestroveVersion));
}

}  // namespace

int RunKestrove(int& argc, char** argv)
{
    // The command line is read without a display, so that help, the
    // version and every mistake are answered on a console too. What it asks
    // for needs no application object; the answers' texts do, for their
    // translator, so only a command line that is answered pays for one.
    CommandLine commandLine = ParseCommandLine(argc, argv);
    if (commandLine.action != CommandLine::Action::Run) {
        int consoleArgc = 1;
        QCoreApplication console(consoleArgc, argv);
        NameTheApplication();
        commandLine = ParseCommandLine(argc, argv);
    }
    if (const auto status = Answer(commandLine))
        return *status;

    // Qt sees its own options and nothing else: no file is taken for one.
    std::vector<char*> qtArguments{argv[0]};
    for (std::string& option : commandLine.qtOptions)
        qtArguments.push_back(option.data());
    qtArguments.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArguments.size()) - 1;
    QApplication qtApplication(qtArgc, qtArguments.data());
    NameTheApplication();
    ApplyAppearance();
    TApplication application;
    TfrmKestrove* editor = CreateWindows(application);
    const TInstanceSlot slot;
    slot.apply(editor);
    if (commandLine.file)
        OpenWhenShown(editor, *commandLine.file);
    return application.run();
}
