#include "platform/FlatSpinEdit.h"

#include "platform/IntText.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QToolButton>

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
        QPainter painter(this);
        const QRect r = rect();
        painter.fillRect(r, palette().color(QPalette::Button));
        painter.setPen(box_->colorBorder());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        if (arrow_ == Qt::DownArrow)
            painter.drawLine(r.topLeft(), r.topRight());
        const QPoint c = r.center() + (isDown() ? QPoint(2, 1) : QPoint(1, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        const int dy = arrow_ == Qt::UpArrow ? -1 : 1;
        const QPoint triangle[3] = {c + QPoint(-3, -dy), c + QPoint(3, -dy), c + QPoint(0, 2 * dy)};
        painter.drawPolygon(triangle, 3);
    }

private:
    TFlatSpinEditInteger* box_;
    Qt::ArrowType arrow_;
};

}  // namespace

TFlatSpinEditInteger::TFlatSpinEditInteger(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), up_(new SpinButton(Qt::UpArrow, this)),
      down_(new SpinButton(Qt::DownArrow, this))
{
    edit_->setObjectName(QStringLiteral("Edit"));
    up_->setObjectName(QStringLiteral("UpButton"));
    down_->setObjectName(QStringLiteral("DownButton"));

    edit_->setFrame(false);
    edit_->setTextMargins(1, 0, 1, 0);
    edit_->setText(QStringLiteral("0"));
    // The box's colour is its parent's (the button face).
    QPalette pal = edit_->palette();
    pal.setBrush(QPalette::Base, pal.window());
    edit_->setPalette(pal);
    edit_->installEventFilter(this);

    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(edit_);
    setAttribute(Qt::WA_InputMethodEnabled);

    connect(up_, &QToolButton::clicked, this, &TFlatSpinEditInteger::stepUp);
    connect(down_, &QToolButton::clicked, this, &TFlatSpinEditInteger::stepDown);
    connect(edit_, &QLineEdit::textChanged, this, &TFlatSpinEditInteger::textChanged);
}

int TFlatSpinEditInteger::value() const
{
    try {
        return StrToInt(edit_->text());
    } catch (const EConvertError&) {
        return minValue_;
    }
}

void TFlatSpinEditInteger::setValue(int value)
{
    edit_->setText(IntToStr(checkValue(value)));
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
    return colorBorder_.isValid() ? colorBorder_ : palette().color(QPalette::Mid);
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
    return edit_->text();
}

QLineEdit* TFlatSpinEditInteger::lineEdit() const
{
    return edit_;
}

void TFlatSpinEditInteger::stepUp()
{
    if (edit_->isReadOnly()) {
        QApplication::beep();
        return;
    }
    setValue(int(qBound(qint64(INT_MIN), qint64(value()) + increment_, qint64(INT_MAX))));
}

void TFlatSpinEditInteger::stepDown()
{
    if (edit_->isReadOnly()) {
        QApplication::beep();
        return;
    }
    setValue(int(qBound(qint64(INT_MIN), qint64(value()) - increment_, qint64(INT_MAX))));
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

bool TFlatSpinEditInteger::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                key->key() == Qt::Key_Up ? stepUp() : stepDown();
                return true;
            }
            const QString typed = key->text();
            if (!typed.isEmpty() && typed.at(0).isPrint()) {
                const QString decimal = QLocale().decimalPoint();
                for (const QChar c : typed) {
                    if (!(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && !decimal.contains(c)) {
                        QApplication::beep();
                        return true;
                    }
                }
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving for another control pulls a typed value outside the
            // bounds into them; a text that is no integer stays as it is.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                const int current = value();
                if (checkValue(current) != current)
                    setValue(current);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFlatSpinEditInteger::resizeEvent(QResizeEvent*)
{
    // The height is the form's; nothing here sizes the box to its font.
    const int w = width();
    const int h = height();
    const int buttonsLeft = w - 1 - buttonWidth;
    edit_->setGeometry(1, 1, buttonsLeft - 1, h - 2);
    const int upHeight = (h - 2) / 2;
    up_->setGeometry(buttonsLeft, 1, buttonWidth, upHeight);
    down_->setGeometry(buttonsLeft, 1 + upHeight, buttonWidth, h - 2 - upHeight);
}

void TFlatSpinEditInteger::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(colorBorder());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
