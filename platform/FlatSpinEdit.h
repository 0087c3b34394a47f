#pragma once

#include <QAbstractSpinBox>
#include <QColor>

class QToolButton;

// A flat integer spin box with up and down buttons (the arrow keys, Page Up
// and Page Down do the same, a page being ten steps), inside a one-pixel
// border (colorBorder; the palette's mid colour until set), which also parts
// the buttons from the text.
// Typing accepts digits, "+", "-" and the locale's decimal separator.
// setValue pulls the value into [minValue, maxValue] (when the two bounds are
// equal there are none); losing the focus pulls a typed value outside the
// bounds into them, unless the focus leaves only because the window is
// deactivated or a popup (a list, a menu) opens; value() of a text that is
// not an integer is minValue. value() of a typed integer outside the bounds
// is that integer until the box loses the focus.
class TFlatSpinEditInteger : public QAbstractSpinBox {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged USER true)
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int increment READ increment WRITE setIncrement)
    Q_PROPERTY(QString text READ text)
    Q_PROPERTY(QColor colorBorder READ colorBorder WRITE setColorBorder)

public:
    explicit TFlatSpinEditInteger(QWidget* parent = nullptr);

    int value() const;
    void setValue(int value);
    int minValue() const;
    void setMinValue(int value);
    int maxValue() const;
    void setMaxValue(int value);
    int increment() const;
    void setIncrement(int step);

    QColor colorBorder() const;
    void setColorBorder(const QColor& color);

    QString text() const;
    // The text part (objectName "Edit"); the buttons are "UpButton" and "DownButton".
    using QAbstractSpinBox::lineEdit;

    // One step is increment; a read-only box only beeps.
    void stepBy(int steps) override;
    // Digits, signs and the decimal separator only; an integer within the
    // bounds is a value, anything else made of those is on its way to one.
    QValidator::State validate(QString& input, int& pos) const override;
    // While the focus leaves for another control: an integer outside the
    // bounds becomes the nearer bound.
    void fixup(QString& input) const override;

signals:
    void valueChanged(int value);

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int checkValue(int value) const;
    void textChanged();
    void placeParts();

    QToolButton* up_;
    QToolButton* down_;
    int minValue_ = 0;
    int maxValue_ = 0;
    int increment_ = 1;
    int lastValue_ = 0;
    bool boundOnFixup_ = false;
    QColor colorBorder_;
};
