#pragma once

#include <QColor>
#include <QPalette>
#include <QRect>

class QPainter;

// The one source of the flat controls' look: the colours a control uses
// where it sets none of its own, and the one-pixel border they share.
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

}  // namespace FlatLook
