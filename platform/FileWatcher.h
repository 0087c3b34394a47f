#pragma once

#include <QObject>
#include <QString>

class QFileSystemWatcher;

// Watches one file for changes made by other programs, and its folder, so
// that a file replaced by a rename, or put back after it was removed, is
// watched again. The system's watcher is made at the first watch(): a
// window that watches nothing starts without it.
class TFileWatcher : public QObject {
    Q_OBJECT

public:
    // watcherName: the object name of the system's watcher (for tests).
    TFileWatcher(const QString& watcherName, QObject* parent);

    // From now on file (a path as the system names it) is the one watched.
    void watch(const QString& file);

signals:
    // The file was written, replaced, removed or put back.
    void changed();

private:
    void Changed();

    QString watcherName_;
    QString file_;
    QFileSystemWatcher* watcher_ = nullptr;
};
