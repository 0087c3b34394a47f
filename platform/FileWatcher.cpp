/*
 * Watches a file together with its folder and relays either one's changes as changed().
 */
#include "platform/FileWatcher.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

TFileWatcher::TFileWatcher(const QString& watcherName, QObject* parent) : QObject(parent), watcherName_(watcherName)
{
}

void TFileWatcher::watch(const QString& file)
{
    if (!watcher_) {
        watcher_ = new QFileSystemWatcher(this);
        watcher_->setObjectName(watcherName_);
        connect(watcher_, &QFileSystemWatcher::fileChanged, this, &TFileWatcher::Changed);
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &TFileWatcher::Changed);
    }
    // Drops the previous file and folder, so only one file is followed at a time.
    if (const QStringList watched = watcher_->files() + watcher_->directories(); !watched.isEmpty())
        watcher_->removePaths(watched);
    const QFileInfo info(file);
    file_ = info.absoluteFilePath();
    watcher_->addPath(info.absolutePath());
    if (info.exists())
        watcher_->addPath(file_);
}

void TFileWatcher::Changed()
{
    // A file replaced by a rename is a new file to the system's watcher.
    if (QFileInfo::exists(file_) && !watcher_->files().contains(file_))
        watcher_->addPath(file_);
    // Another entry added to or removed from the folder also leads here, so the signal alone does
    // not prove that the file differs.
    emit changed();
}
