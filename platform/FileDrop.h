#pragma once

#include <QObject>
#include <filesystem>

class QMimeData;
class QWidget;

// One local file dropped anywhere on a window, its controls included (a
// text box would otherwise take the file's name as text): dropped() tells
// which. A drag that carries anything else (several files, a folder, a
// remote address) is refused; one that carries no files at all (plain
// text) is left to the control under it.
class TFileDrop : public QObject {
    Q_OBJECT

public:
    // Takes drops on window and every widget in it now.
    explicit TFileDrop(QWidget* window);

signals:
    void dropped(const std::filesystem::path& file);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The one local file a drag carries, as the system names it; an empty path
// when the drag carries anything else (several files, a folder, a remote
// address, no file at all).
std::filesystem::path DroppedFile(const QMimeData* data);
