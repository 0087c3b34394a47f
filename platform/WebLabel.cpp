/*
 * A label that acts as a link and shows its state in the colour of its text. Entering and leaving
 * recolour it only while no press is held; a left press saves the current colour and turns the
 * text red, and the left release restores it and opens the link.
 */
#include "platform/WebLabel.h"

#include <QDesktopServices>
#include <QMouseEvent>

const QColor TWebLabel::normalColor(0, 0, 255);
const QColor TWebLabel::hoverColor(0, 0, 128);
const QColor TWebLabel::pressedColor(255, 0, 0);

TWebLabel::TWebLabel(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
    setTextColor(normalColor);
}

QUrl TWebLabel::link() const
{
    return link_;
}

void TWebLabel::setLink(const QUrl& link)
{
    link_ = link;
}

void TWebLabel::setTextColor(const QColor& color)
{
    QPalette pal = palette();
    // QLabel draws plain text in the WindowText role.
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void TWebLabel::enterEvent(QEnterEvent* event)
{
    if (!pressed_)
        setTextColor(hoverColor);
    QLabel::enterEvent(event);
}

void TWebLabel::leaveEvent(QEvent* event)
{
    if (!pressed_)
        setTextColor(normalColor);
    QLabel::leaveEvent(event);
}

void TWebLabel::mousePressEvent(QMouseEvent* event)
{
    // Without the pressed_ test, a repeated press would save red as the colour to restore.
    if (event->button() == Qt::LeftButton && !pressed_) {
        pressed_ = true;
        beforePress_ = palette().color(QPalette::WindowText);
        setTextColor(pressedColor);
    }
    QLabel::mousePressEvent(event);
}

void TWebLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    setTextColor(beforePress_);
    // The desktop opens the link in the user's browser; when it cannot,
    // nothing is shown.
    QDesktopServices::openUrl(link_);
}
