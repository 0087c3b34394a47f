/*
 * Paints the flat controls' push buttons, combo boxes, spin boxes and line edit borders, and
 * leaves every other element to the base style that TFlatStyle wraps. Each of the three draw
 * methods picks out the elements it handles and forwards the rest to QProxyStyle. Face and text
 * colours come from the style option's palette, while the border of a whole box goes through
 * BorderOf, which asks the widget first. Parts are painted back to front, so fills must come
 * before the lines and borders laid over them. One shared instance serves all controls and keeps
 * no state between calls.
 */
#include "platform/FlatLook.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

void FlatLook::DrawBorder(QPainter& painter, const QRect& rect, const QColor& color)
{
    // Without this, a brush left in the painter by an earlier step would fill the box and hide its
    // content.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(color);
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height:
    // for a 100 by 20 rect it gets 99 by 19 and paints columns 0 to 99 and rows 0 to 19.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

namespace {

// A flat box's border: its colorBorder property, or the look's.
QColor BorderOf(const QWidget* widget, const QPalette& palette)
{
    // A null widget, or one without the property, gives an invalid colour, which OrDefault turns
    // into the palette's.
    const QColor set = widget ? widget->property("colorBorder").value<QColor>() : QColor();
    return FlatLook::OrDefault(set, FlatLook::Border(palette));
}

QColor ArrowColour(const QStyleOption* option)
{
    const bool enabled = option->state & QStyle::State_Enabled;
    return option->palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
}

// Leaves the painter without a pen and with the brush set, so whatever is drawn next must choose
// its own.
void DrawTriangle(QPainter* painter, const QColor& colour, const QPoint (&corners)[3])
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawPolygon(corners, 3);
}

}  // namespace

TFlatStyle::TFlatStyle(QStyle* base) : QProxyStyle(base)
{
}

TFlatStyle* TFlatStyle::instance()
{
    // The pointer clears itself when the application deletes the style, so a later call builds a
    // new one instead of returning a dangling pointer.
    static QPointer<TFlatStyle> style;
    if (!style) {
        // A style of the application's kind of its own: a proxy owns its
        // base, and the application's style is the application's.
        style = new TFlatStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(qApp);
    }
    return style;
}

void TFlatStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    switch (element) {
    case PE_PanelLineEdit:
        // The panel fills its background, so it has to come before the border.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        FlatLook::DrawBorder(*painter, option->rect, BorderOf(widget, option->palette));
        return;
    case PE_IndicatorSpinUp:
    case PE_IndicatorSpinDown: {
        // One arrow button beside the text: a line parts it from the text
        // (and the lower one from the upper one).
        const QRect r = option->rect;
        painter->fillRect(r, option->palette.color(QPalette::Button));
        // The arrow buttons carry no colorBorder property; the spin box's button puts that colour
        // into the palette's Mid before calling here.
        painter->setPen(FlatLook::Border(option->palette));
        painter->drawLine(r.topLeft(), r.bottomLeft());
        if (element == PE_IndicatorSpinDown)
            painter->drawLine(r.topLeft(), r.topRight());
        const bool down = option->state & State_Sunken;
        const QPoint c = r.center() + (down ? QPoint(2, 1) : QPoint(1, 0));
        const int dy = element == PE_IndicatorSpinUp ? -1 : 1;
        // The sign of dy flips the triangle: for the upper arrow (dy -1) the base lies one pixel
        // below c and the tip two above, for the lower one the reverse.
        DrawTriangle(painter, ArrowColour(option), {c + QPoint(-3, -dy), c + QPoint(3, -dy), c + QPoint(0, 2 * dy)});
        return;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void TFlatStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QRect r = button->rect;
    const QPalette& palette = button->palette;
    const bool sunken = button->state & (State_Sunken | State_On);
    const bool focused = button->state & State_HasFocus;
    // A disabled button never lights up, even while checked.
    const bool hot = (button->state & State_Enabled) && (focused || (button->state & State_MouseOver) || sunken);

    painter->fillRect(r, hot ? palette.color(QPalette::Midlight) : palette.color(QPalette::Button));

    // A one-pixel 3D edge: light top and left, dark bottom and right; swapped while down.
    const QColor topLeft = palette.color(sunken ? QPalette::Shadow : QPalette::Light);
    const QColor bottomRight = palette.color(sunken ? QPalette::Light : QPalette::Shadow);
    painter->setPen(topLeft);
    painter->drawLine(r.topLeft(), r.topRight());
    painter->drawLine(r.topLeft(), r.bottomLeft());
    // Drawn second, so the shared corner pixels at bottom left and top right take this colour.
    painter->setPen(bottomRight);
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->drawLine(r.topRight(), r.bottomRight());

    // The keyboard focus, told apart from the mouse's highlight (which fills
    // the face alike): a dotted rectangle inside the edge, in the text's
    // colour.
    if (focused) {
        QPen dotted(palette.color(QPalette::Active, QPalette::ButtonText), 0);
        dotted.setDashPattern({1.0, 1.0});
        painter->setPen(dotted);
        painter->setBrush(Qt::NoBrush);
        const int inset = FlatLook::ButtonFocusInset;
        // For an 80 by 24 button at the origin the dots run along columns 4 and 75 and rows 4 and
        // 19, leaving four pixels free on each side.
        painter->drawRect(r.adjusted(inset, inset, -inset - 1, -inset - 1));
    }

    QRect textRect = r.adjusted(2, 2, -2, -2);
    if (sunken)
        textRect.translate(1, 1);
    painter->setPen(ArrowColour(button));
    painter->drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, button->text);
}

void TFlatStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const
{
    switch (control) {
    case CC_ComboBox: {
        const QRect r = option->rect;
        const QRect arrow = proxy()->subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget);
        const QColor border = BorderOf(widget, option->palette);
        painter->fillRect(r, option->palette.color(QPalette::Base));

        // The drop-down button: a flat face with a small black triangle.
        const QRect button(arrow.left(), r.top() + 1, r.right() - arrow.left(), r.height() - 2);
        // Ends one column short of the right edge: with r 100 wide and the arrow starting at 80,
        // the face covers columns 80 to 98, and the parting line falls on 79.
        painter->fillRect(button, option->palette.color(QPalette::Button));
        painter->setPen(border);
        painter->drawLine(button.topLeft() - QPoint(1, 0), button.bottomLeft() - QPoint(1, 0));
        const QPoint c = button.center() + QPoint(1, 1);
        DrawTriangle(painter, ArrowColour(option), {c + QPoint(-3, -2), c + QPoint(3, -2), c + QPoint(0, 1)});

        FlatLook::DrawBorder(*painter, r, border);
        return;
    }
    case CC_SpinBox:
        // The text and the arrow buttons are the box's children.
        painter->fillRect(option->rect, option->palette.color(QPalette::Window));
        FlatLook::DrawBorder(*painter, option->rect, BorderOf(widget, option->palette));
        return;
    default:
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
}
