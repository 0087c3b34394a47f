/*
 * Claims the lowest free numbered lock file under the user's runtime folder and turns its number
 * into a window offset.
 */
#include "editor/WindowPlace.h"

#include <QDir>
#include <QStandardPaths>
#include <QWidget>

TWindowPlace::TWindowPlace()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || !QDir(runtime).mkpath(QStringLiteral("kestrove")))
        return;
    for (int place = 0; place < Places; ++place) {
        auto lock = std::make_unique<QLockFile>(runtime + QStringLiteral("/kestrove/window-%1.lock").arg(place));
        // A place whose holder died is free again.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            lock_ = std::move(lock);
            number_ = place;
            return;
        }
    }
}

TWindowPlace::~TWindowPlace() = default;

void TWindowPlace::apply(QWidget* window) const
{
    // Place 2 shifts the window 48 pixels right and down; a second call would add the same shift
    // again.
    window->move(window->pos() + QPoint(number_ * Step, number_ * Step));
}
