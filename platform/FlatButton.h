#pragma once

#include <QColor>
#include <QPushButton>

#include "platform/FlatLook.h"

// A flat push button: the button face with a one-pixel edge, light
// (colorHighLight) at the top and left and dark (colorShadow) at the bottom
// and right, swapped while it is down; filled with colorFocused while it has
// the focus, the pointer is over it or it is down. Colours not set come from
// the palette (midlight, mid, mid). The focused button also shows a dotted
// rectangle in the text's colour, focusInset pixels inside its edge, so
// that the focus is told from the button under the pointer.
// A left-button press moves the keyboard focus to it before its click runs,
// so the control that had the focus has finished its focus-out handling (the
// spin box's range correction) by then.
class TFlatButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QColor colorFocused READ colorFocused WRITE setColorFocused)
    Q_PROPERTY(QColor colorHighLight READ colorHighLight WRITE setColorHighLight)
    Q_PROPERTY(QColor colorShadow READ colorShadow WRITE setColorShadow)

public:
    static constexpr int focusInset = FlatLook::ButtonFocusInset;

    explicit TFlatButton(QWidget* parent = nullptr);

    QColor colorFocused() const;
    void setColorFocused(const QColor& color);
    QColor colorHighLight() const;
    void setColorHighLight(const QColor& color);
    QColor colorShadow() const;
    void setColorShadow(const QColor& color);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colorFocused_;
    QColor colorHighLight_;
    QColor colorShadow_;
};
