#pragma once

#include <QColor>
#include <QWidget>

class QLineEdit;
class QToolButton;

// A flat integer box with up and down buttons (the arrow keys do the same),
// inside a one-pixel border (colorBorder; the palette's mid colour until set),
// which also parts the buttons from the text.
// Typing accepts digits, "+", "-" and the locale's decimal separator.
// setValue pulls the value into [minValue, maxValue] (when the two bounds are
// equal there are none); losing the focus pulls a typed value outside the
// bounds into them, unless the focus leaves only because the window is
// deactivated or a popup (a list, a menu) opens; value() of a text that is
// not an integer is minValue. value() of a typed integer outside the bounds
// is that integer until the box loses the focus.
class TFlatSpinEditInteger : public QWidget {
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
    QLineEdit* lineEdit() const;

    void stepUp();
    void stepDown();

signals:
    void valueChanged(int value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int checkValue(int value) const;
    void textChanged();

    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
    int minValue_ = 0;
    int maxValue_ = 0;
    int increment_ = 1;
    int lastValue_ = 0;
    QColor colorBorder_;
};
