/*
 * Works out which folder an Open dialog should start in and which file patterns it offers.
 * Emulator folders come from fixed places under the home and configuration folders, and for bsnes
 * and ares from their own settings files, read line by line. Candidates that are empty or not
 * existing directories are dropped. The remembered folder goes through a settings file that is
 * opened afresh for each read and write, so no state is kept in memory between calls.
 */
#include "editor/StateFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString LastFolderKey = QStringLiteral("OpenDialog/lastFolder");

QString ConfigFolder()
{
    // The generic location carries no application name, so other programs' folders can be built
    // from it as well as Kestrove's own.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString DataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

// A setting of bsnes' or ares' settings.bml: nall's BML as they write it,
// one node a line, two blanks of indent a level, "Name: value". Empty when
// the file or the setting is missing.
QString BmlSetting(const QString& file, const QString& parent, const QString& name)
{
    QFile settings(file);
    if (!settings.open(QIODevice::ReadOnly))
        return {};
    bool inParent = false;
    while (!settings.atEnd()) {
        QString line = QString::fromUtf8(settings.readLine());
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        qsizetype indent = 0;
        while (indent < line.size() && line[indent] == u' ')
            ++indent;
        const QString node = line.mid(indent);
        if (node.isEmpty())
            continue;
        const qsizetype colon = node.indexOf(u':');
        const QString key = colon < 0 ? node : node.left(colon);
        // Each unindented node opens or closes the parent's section. With parent "Path" and name
        // "States", the line "Path" sets inParent, then "  States: /a:b" has indent 2 and yields
        // "/a:b", as only the first colon splits. A node of the same name nested deeper does not
        // match.
        if (indent == 0)
            inParent = key == parent;
        else if (inParent && indent == 2 && key == name)
            return colon < 0 ? QString() : node.mid(colon + 1).trimmed();
    }
    return {};
}

// bsnes' states folder (target-bsnes/program/paths.cpp: "Path/States",
// the .bsz files right in it) from the settings it reads:
// <data folder>/bsnes/settings.bml, else <configuration folder>/bsnes/
// settings.bml (target-bsnes/bsnes.cpp, locate). Empty: beside each ROM.
QString BsnesStates()
{
    QString settings = DataFolder() + QStringLiteral("/bsnes/settings.bml");
    // The second place is tried only when the first file does not exist; a first file without the
    // setting gives an empty result.
    if (!QFileInfo::exists(settings))
        settings = ConfigFolder() + QStringLiteral("/bsnes/settings.bml");
    return BmlSetting(settings, QStringLiteral("Path"), QStringLiteral("States"));
}

// ares' saves folder (desktop-ui/settings/settings.cpp: "Paths/Saves"),
// where it keeps a Super Famicom game's states in "Super Famicom/"
// (desktop-ui/emulator/emulator.cpp, Emulator::locate), from
// <data folder>/ares/settings.bml (desktop-ui/desktop-ui.cpp, locate).
// Empty: beside each ROM.
QString AresStates()
{
    const QString saves = BmlSetting(DataFolder() + QStringLiteral("/ares/settings.bml"), QStringLiteral("Paths"),
                                     QStringLiteral("Saves"));
    // Without the test for empty, an unset folder would turn into "/Super Famicom" at the root.
    return saves.isEmpty() ? QString() : QDir::cleanPath(saves + QStringLiteral("/Super Famicom"));
}

}  // namespace

QList<StateFolder> EmulatorStateFolders()
{
    const QString home = QDir::homePath();
    // The order counts: StartFolder takes the first entry that survives the check below.
    const QList<StateFolder> known{
        {QStringLiteral("RetroArch"), ConfigFolder() + QStringLiteral("/retroarch/states")},
        {QStringLiteral("Mednafen"), home + QStringLiteral("/.mednafen/mcs")},
        {QStringLiteral("ZSNES"), home + QStringLiteral("/.zsnes")},
        {QStringLiteral("Snes9x"), home + QStringLiteral("/.snes9x/savestate")},
        {QStringLiteral("Mesen2"), ConfigFolder() + QStringLiteral("/Mesen2/SaveStates")},
        {QStringLiteral("bsnes"), BsnesStates()},
        {QStringLiteral("ares"), AresStates()},
    };
    QList<StateFolder> result;
    for (StateFolder folder : known)
        if (!folder.path.isEmpty() && QFileInfo(folder.path).isDir()) {
            folder.path = QDir::cleanPath(folder.path);
            result << folder;
        }
    return result;
}

QString SettingsFile()
{
    return ConfigFolder() + QStringLiteral("/kestrove/kestrove.conf");
}

QString RememberedStateFolder()
{
    const QSettings settings(SettingsFile(), QSettings::IniFormat);
    const QString folder = settings.value(LastFolderKey).toString();
    // A folder that is gone is only passed over, not erased from the settings, so it counts again
    // once it is back.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void RememberStateFolder(const QString& folder)
{
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    // The value reaches the file at the latest when settings is destroyed at the end of this
    // function.
    settings.setValue(LastFolderKey, folder);
}

QString StartFolder()
{
    if (QString folder = RememberedStateFolder(); !folder.isEmpty())
        return folder;
    const QList<StateFolder> folders = EmulatorStateFolders();
    return folders.isEmpty() ? QString() : folders.first().path;
}

QString StateFileFilter()
{
    // Labels and pattern lists alternate, split by "|", with ";" between patterns. Adjacent
    // literals join into one string, so a list continued on the next line needs its ";" at the
    // break. [0-9] matches one digit, hence a separate pattern for each length of RetroArch's slot
    // number.
    return QStringLiteral(
    "Αποθηκευμένα παιχνίδια "
    "SNES|*.zs*;*.[0-9][0-9][0-9];*.frz;*.oops;*.undo;*.state;*.state[0-9];*.state[0-9][0-9];*.state[0-9][0-9][0-9];"
    "*.state.auto;*.mc[0-9];*.mca;*.bsz;*.bst;*.bs[1-9];*.bsu;*.blu;*.mss;*.srm;*.ram"
    "|Αποθηκευμένα παιχνίδια ZSNES (*zs*)|*.zs*"
    "|Αποθηκευμένα παιχνίδια Snes9x (*.000-*.999, *.frz, *.oops, *.undo)|*.[0-9][0-9][0-9];*.frz;*.oops;*.undo"
    "|Αποθηκευμένα παιχνίδια RetroArch (*.state*)|*.state;*.state[0-9];*.state[0-9][0-9];*.state[0-9][0-9][0-9];"
    "*.state.auto"
    "|Αποθηκευμένα παιχνίδια Mednafen (*.mc0-*.mc9, *.mca)|*.mc[0-9];*.mca"
    "|Αποθηκευμένα παιχνίδια bsnes (*.bsz, *.bst)|*.bsz;*.bst"
    "|Αποθηκευμένα παιχνίδια higan (*.bst)|*.bst"
    "|Αποθηκευμένα παιχνίδια ares (*.bs1-*.bs9, *.bsu, *.blu)|*.bs[1-9];*.bsu;*.blu"
    "|Αποθηκευμένα παιχνίδια Mesen (*.mss)|*.mss"
    "|Αποθήκευση του παιχνιδιού (*.srm, *.ram)|*.srm;*.ram"
    "|Όλα τα αρχεία (*)|*");
}
