#include "platform/FlatButton.h"

#include "platform/FlatLook.h"

#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

TFlatButton::TFlatButton(QWidget* parent) : QPushButton(parent)
{
    // The focus comes by Tab or by a left press (below), not by other buttons.
    setFocusPolicy(Qt::TabFocus);
    setStyle(TFlatStyle::instance());
    setAttribute(Qt::WA_Hover);
    setAutoDefault(false);
}

QColor TFlatButton::colorFocused() const
{
    return FlatLook::OrDefault(colorFocused_, FlatLook::Focused(palette()));
}

void TFlatButton::setColorFocused(const QColor& color)
{
    colorFocused_ = color;
    update();
}

QColor TFlatButton::colorHighLight() const
{
    return FlatLook::OrDefault(colorHighLight_, FlatLook::Border(palette()));
}

void TFlatButton::setColorHighLight(const QColor& color)
{
    colorHighLight_ = color;
    update();
}

QColor TFlatButton::colorShadow() const
{
    return FlatLook::OrDefault(colorShadow_, FlatLook::Border(palette()));
}

void TFlatButton::setColorShadow(const QColor& color)
{
    colorShadow_ = color;
    update();
}

void TFlatButton::mousePressEvent(QMouseEvent* event)
{
    // Take the focus first, so that the control that had it finishes its
    // focus-out handling before this button's command runs on release.
    if (event->button() == Qt::LeftButton && focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    QPushButton::mousePressEvent(event);
}

void TFlatButton::paintEvent(QPaintEvent*)
{
    QStyleOptionButton option;
    option.initFrom(this);
    option.text = text();
    if (isDown() || isChecked())
        option.state |= QStyle::State_Sunken;
    option.palette.setColor(QPalette::Midlight, colorFocused());
    option.palette.setColor(QPalette::Light, colorHighLight());
    option.palette.setColor(QPalette::Shadow, colorShadow());
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_PushButton, option);
}
