#pragma once

#include <QColor>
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

    static const QColor normalColor;   // blue
    static const QColor hoverColor;    // navy
    static const QColor pressedColor;  // red

signals:
    // The link was handed to the desktop, which took it.
    void linkOpened(const QUrl& link);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setTextColor(const QColor& color);

    QUrl link_;
    QColor beforePress_;
    bool pressed_ = false;
};
