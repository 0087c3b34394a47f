#include "platform/FlatSpinEdit.h"

#include "platform/FlatLook.h"
#include "platform/IntText.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QStyleOption>
#include <QStylePainter>
#include <QToolButton>
#include <QWheelEvent>
#include <climits>

namespace {

constexpr int buttonWidth = 15;

// A small flat arrow button of the spin box.
class SpinButton : public QToolButton {
public:
    SpinButton(Qt::ArrowType arrow, TFlatSpinEditInteger* box) : QToolButton(box), box_(box), arrow_(arrow)
    {
        setFocusPolicy(Qt::NoFocus);
        setAutoRepeat(true);
        setAutoRepeatDelay(400);
        setAutoRepeatInterval(100);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStyleOption option;
        option.initFrom(this);
        if (isDown())
            option.state |= QStyle::State_Sunken;
        option.palette.setColor(QPalette::Mid, box_->colorBorder());
        QPainter painter(this);
        box_->style()->drawPrimitive(arrow_ == Qt::UpArrow ? QStyle::PE_IndicatorSpinUp : QStyle::PE_IndicatorSpinDown,
                                     &option, &painter, this);
    }

private:
    TFlatSpinEditInteger* box_;
    Qt::ArrowType arrow_;
};

}  // namespace

TFlatSpinEditInteger::TFlatSpinEditInteger(QWidget* parent)
    : QAbstractSpinBox(parent), up_(new SpinButton(Qt::UpArrow, this)), down_(new SpinButton(Qt::DownArrow, this))
{
    // The spin box's own text part, our own buttons; the spin box draws
    // neither a frame nor buttons of the style's.
    QLineEdit* edit = lineEdit();
    edit->setObjectName(QStringLiteral("Edit"));
    setStyle(TFlatStyle::instance());
    setFrame(false);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    up_->setObjectName(QStringLiteral("UpButton"));
    down_->setObjectName(QStringLiteral("DownButton"));

    edit->setFrame(false);
    edit->setTextMargins(1, 0, 1, 0);
    edit->setText(QStringLiteral("0"));
    // The box's colour is its parent's (the button face).
    QPalette pal = edit->palette();
    pal.setBrush(QPalette::Base, pal.window());
    edit->setPalette(pal);

    setFocusPolicy(Qt::StrongFocus);

    connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
    connect(edit, &QLineEdit::textChanged, this, &TFlatSpinEditInteger::textChanged);
    placeParts();
}

int TFlatSpinEditInteger::value() const
{
    try {
        return StrToInt(lineEdit()->text());
    } catch (const EConvertError&) {
        return minValue_;
    }
}

void TFlatSpinEditInteger::setValue(int value)
{
    lineEdit()->setText(IntToStr(checkValue(value)));
}

int TFlatSpinEditInteger::minValue() const
{
    return minValue_;
}

void TFlatSpinEditInteger::setMinValue(int value)
{
    minValue_ = value;
}

int TFlatSpinEditInteger::maxValue() const
{
    return maxValue_;
}

void TFlatSpinEditInteger::setMaxValue(int value)
{
    maxValue_ = value;
}

int TFlatSpinEditInteger::increment() const
{
    return increment_;
}

void TFlatSpinEditInteger::setIncrement(int step)
{
    increment_ = step;
}

QColor TFlatSpinEditInteger::colorBorder() const
{
    return FlatLook::OrDefault(colorBorder_, FlatLook::Border(palette()));
}

void TFlatSpinEditInteger::setColorBorder(const QColor& color)
{
    colorBorder_ = color;
    update();
    up_->update();
    down_->update();
}

QString TFlatSpinEditInteger::text() const
{
    return lineEdit()->text();
}

void TFlatSpinEditInteger::stepBy(int steps)
{
    if (lineEdit()->isReadOnly()) {
        QApplication::beep();
        return;
    }
    const qint64 next = qint64(value()) + qint64(steps) * increment_;
    setValue(int(qBound(qint64(INT_MIN), next, qint64(INT_MAX))));
}

QAbstractSpinBox::StepEnabled TFlatSpinEditInteger::stepEnabled() const
{
    // Steps past a bound stop at it (and a read-only box beeps): both ways
    // are always open.
    return StepUpEnabled | StepDownEnabled;
}

QValidator::State TFlatSpinEditInteger::validate(QString& input, int&) const
{
    const QString decimal = QLocale().decimalPoint();
    for (const QChar c : input) {
        if (!(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && !decimal.contains(c)) {
            QApplication::beep();
            return QValidator::Invalid;
        }
    }
    try {
        const int typed = StrToInt(input);
        return checkValue(typed) == typed ? QValidator::Acceptable : QValidator::Intermediate;
    } catch (const EConvertError&) {
        return QValidator::Intermediate;
    }
}

void TFlatSpinEditInteger::fixup(QString& input) const
{
    if (!boundOnFixup_)
        return;
    try {
        const int typed = StrToInt(input);
        if (checkValue(typed) != typed)
            input = IntToStr(checkValue(typed));
    } catch (const EConvertError&) {
        // A text that is no integer stays as it is.
    }
}

int TFlatSpinEditInteger::checkValue(int value) const
{
    if (maxValue_ == minValue_)
        return value;
    return qBound(minValue_, value, qMax(minValue_, maxValue_));
}

void TFlatSpinEditInteger::textChanged()
{
    const int now = value();
    if (now != lastValue_) {
        lastValue_ = now;
        emit valueChanged(now);
    }
}

void TFlatSpinEditInteger::focusOutEvent(QFocusEvent* event)
{
    // The text part fixes its text up as the focus leaves; only leaving for
    // another control pulls a value into the bounds.
    const auto reason = event->reason();
    boundOnFixup_ = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
    QAbstractSpinBox::focusOutEvent(event);
    boundOnFixup_ = false;
}

void TFlatSpinEditInteger::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter are the form's (they press the focused button), not
    // the spin box's (which would select the text).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void TFlatSpinEditInteger::wheelEvent(QWheelEvent* event)
{
    // The wheel scrolls what is under the box; it changes no value.
    event->ignore();
}

void TFlatSpinEditInteger::resizeEvent(QResizeEvent* event)
{
    QAbstractSpinBox::resizeEvent(event);
    placeParts();
}

void TFlatSpinEditInteger::changeEvent(QEvent* event)
{
    QAbstractSpinBox::changeEvent(event);
    // A style change frames and lays out the text part the style's way.
    if (event->type() == QEvent::StyleChange) {
        lineEdit()->setFrame(false);
        placeParts();
    }
}

void TFlatSpinEditInteger::placeParts()
{
    // The height is the form's; nothing here sizes the box to its font.
    const int w = width();
    const int h = height();
    const int buttonsLeft = w - 1 - buttonWidth;
    lineEdit()->setGeometry(1, 1, buttonsLeft - 1, h - 2);
    const int upHeight = (h - 2) / 2;
    up_->setGeometry(buttonsLeft, 1, buttonWidth, upHeight);
    down_->setGeometry(buttonsLeft, 1 + upHeight, buttonWidth, h - 2 - upHeight);
}

void TFlatSpinEditInteger::paintEvent(QPaintEvent*)
{
    // The box and its border; the text and the arrow buttons are children.
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SpinBoxFrame;
    QStylePainter painter(this);
    painter.drawComplexControl(QStyle::CC_SpinBox, option);
}
