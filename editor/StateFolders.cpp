#include "editor/StateFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString LastFolderKey = QStringLiteral("OpenDialog/lastFolder");

QString ConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

}  // namespace

QList<StateFolder> EmulatorStateFolders()
{
    const QString home = QDir::homePath();
    const QList<StateFolder> known{
        {QStringLiteral("RetroArch"), ConfigFolder() + QStringLiteral("/retroarch/states")},
        {QStringLiteral("Mednafen"), home + QStringLiteral("/.mednafen/mcs")},
        {QStringLiteral("ZSNES"), home + QStringLiteral("/.zsnes")},
        {QStringLiteral("Snes9x"), home + QStringLiteral("/.snes9x/savestate")},
        {QStringLiteral("Mesen2"), ConfigFolder() + QStringLiteral("/Mesen2/SaveStates")},
    };
    QList<StateFolder> result;
    for (const StateFolder& folder : known)
        if (QFileInfo(folder.path).isDir())
            result << folder;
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
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void RememberStateFolder(const QString& folder)
{
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    settings.setValue(LastFolderKey, folder);
}

QString StartFolder()
{
    if (QString folder = RememberedStateFolder(); !folder.isEmpty())
        return folder;
    const QList<StateFolder> folders = EmulatorStateFolders();
    return folders.isEmpty() ? QString() : folders.first().path;
}
