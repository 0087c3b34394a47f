#pragma once

#include <QList>
#include <QString>

// Where the emulators keep their states unless set otherwise, and the
// folder Kestrove remembers between runs.
struct StateFolder {
    QString emulator;
    QString path;
};

// Every emulator's usual state folder that exists on this machine, under
// the user's home (HOME) and configuration folder (XDG_CONFIG_HOME), in a
// fixed order: RetroArch, Mednafen, ZSNES, Snes9x, Mesen2; then the folders
// bsnes and ares keep states in when their settings (settings.bml, in the
// data folder XDG_DATA_HOME or, for bsnes, the configuration folder) name
// one: bsnes' states folder, ares' saves folder's "Super Famicom". Without
// such a setting they keep states beside each ROM, which no one knows.
QList<StateFolder> EmulatorStateFolders();

// Kestrove's own settings file: <configuration folder>/kestrove/kestrove.conf.
QString SettingsFile();

// The folder of the state last opened, as the settings file remembers it;
// empty when none is remembered or it no longer exists.
QString RememberedStateFolder();
void RememberStateFolder(const QString& folder);

// Where the Open dialog starts before anything was opened in this run: the
// remembered folder, else the first emulator folder that exists, else empty
// (the current folder).
QString StartFolder();

// The Open dialog's filter: every state Kestrove knows (and the game's
// battery save) first, then each emulator's, then every file.
QString StateFileFilter();
