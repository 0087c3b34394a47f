#pragma once

#include <QColor>
#include <QLabel>
#include <QUrl>

// A hyperlink label: blue text, navy while the pointer is over it, red while
// the left button is held on it. Releasing the left button puts the colour
// back and hands the link to the desktop (QDesktopServices::openUrl), which
// opens it in the user's browser; when it cannot, nothing is shown.
class TWebLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QUrl link READ link WRITE setLink)

public:
    explicit TWebLabel(QWidget* parent = nullptr);

    QUrl link() const;
    void setLink(const QUrl& link);

    static const QColor normalColor;  // blue
    static const QColor hoverColor;  // navy
    static const QColor pressedColor;  // red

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
