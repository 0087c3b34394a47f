#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class TApplication;
class TfrmKestrove;

// What the command line asks for: kestrove [FILE], --help, --version, with
// Qt's own options (-style, -reverse, ...) before a "--".
struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // The state file to open, exactly as the system passed it.
    std::optional<std::filesystem::path> file;
    // What --help and --version print on standard output, and an error's
    // short usage message for standard error.
    QString output;
    // Qt's own options with their values, in order, for the QApplication:
    // only those before "--"; after it every argument is a file.
    std::vector<std::string> qtOptions;
};

// Reads the whole command line (argv[0] is the program) without a display:
// Qt's own options before "--" are set aside for the QApplication, the rest
// is the program's. Texts are Greek, as the program's own; without a
// QCoreApplication the parser's own texts (its errors, the help's headings)
// stay Qt's, while what is asked for comes out the same.
CommandLine ParseCommandLine(int argc, char** argv);

// The program's windows, made as start-up makes them: the application title
// "Kestrove" first, then the editor window (the main window) and the About
// window, hidden, which the editor's About command shows.
TfrmKestrove* CreateWindows(TApplication& application);

// Opens the command line's state file once the editor window is up, as a
// confirmed Open of it does; a file that fails shows its error box.
void OpenWhenShown(TfrmKestrove* editor, const std::filesystem::path& file);

// The whole program: command line, windows, event loop. Returns the exit
// status (2 for a command line it does not understand).
int RunKestrove(int& argc, char** argv);
