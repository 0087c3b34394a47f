#include "platform/FlatButton.h"

#include "platform/FlatLook.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>

TFlatButton::TFlatButton(QWidget* parent) : QPushButton(parent)
{
    // The focus comes by Tab or by a left press (below), not by other buttons.
    setFocusPolicy(Qt::TabFocus);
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
    QPainter painter(this);
    const QRect r = rect();
    const bool sunken = isDown() || isChecked();
    const bool hot = isEnabled() && (hasFocus() || underMouse() || sunken);

    painter.fillRect(r, hot ? colorFocused() : palette().color(QPalette::Button));

    // A one-pixel 3D edge: light top and left, dark bottom and right; swapped while down.
    const QColor topLeft = sunken ? colorShadow() : colorHighLight();
    const QColor bottomRight = sunken ? colorHighLight() : colorShadow();
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());

    // The keyboard focus, told apart from the mouse's highlight (which fills
    // the face alike): a dotted rectangle inside the edge, in the text's
    // colour.
    if (hasFocus()) {
        QPen dotted(palette().color(QPalette::Active, QPalette::ButtonText), 0);
        dotted.setDashPattern({1.0, 1.0});
        painter.setPen(dotted);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r.adjusted(focusInset, focusInset, -focusInset - 1, -focusInset - 1));
    }

    QRect textRect = r.adjusted(2, 2, -2, -2);
    if (sunken)
        textRect.translate(1, 1);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}
