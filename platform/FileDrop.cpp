/*
 * Filters drag and drop events for a window and its widgets, and emits dropped() when
 * DroppedFile() finds one usable local file.
 */
#include "platform/FileDrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <optional>
#include <system_error>

#include "platform/FileName.h"

std::filesystem::path DroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return {};
    const std::optional<std::filesystem::path> named = NativeFileName(urls.first());
    if (!named)
        return {};
    // The error_code form does not throw; a path that cannot be examined counts as no folder and
    // is passed on.
    std::error_code error;
    if (std::filesystem::is_directory(*named, error))
        return {};
    return *named;
}

TFileDrop::TFileDrop(QWidget* window) : QObject(window)
{
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    // Widgets added to the window later get no filter.
    for (QWidget* child : window->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool TFileDrop::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove && event->type() != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    // Drag enter and move events derive from QDropEvent, so one cast serves all three types.
    auto* drop = static_cast<QDropEvent*>(event);
    if (!drop->mimeData()->hasUrls())
        return false;
    const std::filesystem::path file = DroppedFile(drop->mimeData());
    if (file.empty()) {
        // Returning true keeps the refused drag from the control underneath.
        event->ignore();
        return true;
    }
    drop->acceptProposedAction();
    if (event->type() == QEvent::Drop)
        emit dropped(file);
    return true;
}
