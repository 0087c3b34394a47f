#include "platform/FlatLook.h"

#include <QPainter>

void FlatLook::DrawBorder(QPainter& painter, const QRect& rect, const QColor& color)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(color);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
}
