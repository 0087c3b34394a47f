#pragma once

#include <QLabel>
#include <QUrl>
#include <functional>

// A hyperlink label: blue text, navy while the pointer is over it, red while
// the left button is held on it; on release it hands its link to the desktop.
class TWebLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QUrl link READ link WRITE setLink)

public:
    explicit TWebLabel(QWidget* parent = nullptr);

    QUrl link() const;
    void setLink(const QUrl& link);

    // Test seam: replaces the desktop's URL opener (nullptr restores it).
    static void setUrlOpener(std::function<bool(const QUrl&)> opener);

signals:
    void linkOpened(const QUrl& link);
};
