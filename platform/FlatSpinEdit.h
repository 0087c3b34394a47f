#pragma once

#include <QWidget>

class QLineEdit;

// A flat integer box with up and down buttons (the arrow keys do the same).
// Typing accepts digits, "+", "-" and the locale's decimal separator.
// setValue pulls the value into [minValue, maxValue]; losing the focus pulls a
// typed value outside the bounds into them; value() of a text that is not an
// integer is 0.
class TFlatSpinEditInteger : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged USER true)
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int increment READ increment WRITE setIncrement)
    Q_PROPERTY(QString text READ text)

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

    QString text() const;
    QLineEdit* lineEdit() const;

signals:
    void valueChanged(int value);
};
