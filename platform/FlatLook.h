#pragma once

#include <QColor>
#include <QPalette>
#include <QProxyStyle>
#include <QRect>

class QPainter;

// The one source of the flat controls' look: the colours a control uses
// where it sets none of its own, the one-pixel border they share, and the
// style that draws them.
namespace FlatLook {

// The border around a flat box and the line that parts its button from its
// text, and a flat button's light and dark edge: the palette's mid colour.
inline QColor Border(const QPalette& palette)
{
    return palette.color(QPalette::Mid);
}

// A flat button's face under the mouse or with the focus.
inline QColor Focused(const QPalette& palette)
{
    return palette.color(QPalette::Midlight);
}

// A colour a control was given, or the look's own.
inline QColor OrDefault(const QColor& set, const QColor& look)
{
    return set.isValid() ? set : look;
}

// The one-pixel border just inside rect.
void DrawBorder(QPainter& painter, const QRect& rect, const QColor& color);

// How far inside a flat button's edge the dotted focus rectangle lies.
inline constexpr int ButtonFocusInset = 4;

}  // namespace FlatLook

// The flat controls' style: the application's style, with the flat faces,
// borders and arrows drawn in its place. Each flat control sets it as its
// own style (its children keep the application's), except the combo box,
// which has it draw its box: a combo box hands its own style on to its
// drop-down list. A control's own
// colours come in the style option's palette (a button's: Midlight for the
// focused face, Light and Shadow for its edges) or, for what Qt draws from
// the control's own option (a line edit's panel), from the control's
// colorBorder property; unset, the look's defaults above.
// - CE_PushButton: the face, the one-pixel 3D edge (swapped while sunken),
//   the dotted focus rectangle, the text with its mnemonic;
// - CC_ComboBox: the box, its drop-down button with a small triangle, and
//   the border;
// - CC_SpinBox: the box and its border (the arrow buttons are drawn as
//   PE_IndicatorSpinUp/PE_IndicatorSpinDown, each a flat face with a line
//   towards the text and its neighbour, and a triangle);
// - PE_PanelLineEdit: the application style's panel, then the border.
class TFlatStyle : public QProxyStyle {
    Q_OBJECT

public:
    // The one instance, made on first use after the application object,
    // which owns it.
    static TFlatStyle* instance();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

private:
    explicit TFlatStyle(QStyle* base);
};
