// The flat spin box: bounds, what typing lets in, the range correction when
// the focus leaves, the steps.
#include "platform/FlatSpinEdit.h"
#include "tests/platform/PlatformTest.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QFocusEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <climits>
#include <gtest/gtest.h>

namespace {

// The reasons a widget lost the focus for.
struct FocusOutReasons : QObject {
    QList<Qt::FocusReason> reasons;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut)
            reasons << static_cast<QFocusEvent*>(event)->reason();
        return false;
    }
};

class FlatSpinEditTest : public ActiveWindow {
protected:
    void SetUp() override
    {
        ActiveWindow::SetUp();
        spin = new TFlatSpinEditInteger(&window);
        spin->setGeometry(0, 0, 169, 20);
        spin->setMinValue(0);
        spin->setMaxValue(15);
        activate();
    }

    void type(const QString& text)
    {
        spin->setFocus();
        spin->lineEdit()->clear();
        QTest::keyClicks(spin->lineEdit(), text);
    }

    TFlatSpinEditInteger* spin = nullptr;
};

}  // namespace

TEST(FlatSpinEdit, SetValuePullsIntoTheBounds)
{
    TFlatSpinEditInteger spin;
    spin.setMinValue(0);
    spin.setMaxValue(15);
    EXPECT_EQ(spin.value(), 0);
    const struct {
        int set;
        int value;
    } cases[] = {{7, 7}, {15, 15}, {16, 15}, {255, 15}, {-1, 0}, {INT_MIN, 0}, {INT_MAX, 15}, {0, 0}};
    for (const auto& c : cases) {
        spin.setValue(c.set);
        EXPECT_EQ(spin.value(), c.value) << c.set;
        EXPECT_EQ(spin.text(), QString::number(c.value));
    }
}

TEST_F(FlatSpinEditTest, TypingAndLeavingForAnotherControl)
{
    EXPECT_EQ(spin->height(), 20);
    const QString decimal = QLocale().decimalPoint();
    const struct {
        QString typed;
        QString text;  // after typing: only digits, signs and the decimal separator get in
        int valueTyped;  // value() before leaving
        QString textAfter;  // after leaving the box
        int valueAfter;
    } cases[] = {
        {QStringLiteral("40"), QStringLiteral("40"), 40, QStringLiteral("15"), 15},
        {QStringLiteral("-3"), QStringLiteral("-3"), -3, QStringLiteral("0"), 0},
        {QStringLiteral("1a2 b"), QStringLiteral("12"), 12, QStringLiteral("12"), 12},
        {QStringLiteral("+7"), QStringLiteral("+7"), 7, QStringLiteral("+7"), 7},
        {QStringLiteral("1") + decimal + QStringLiteral("5"), QStringLiteral("1") + decimal + QStringLiteral("5"), 0,
         QStringLiteral("1") + decimal + QStringLiteral("5"), 0},
        {QStringLiteral("-"), QStringLiteral("-"), 0, QStringLiteral("-"), 0},
        {QString(), QString(), 0, QString(), 0},
    };
    for (const auto& c : cases) {
        type(c.typed);
        EXPECT_EQ(spin->text(), c.text) << c.typed.toStdString();
        EXPECT_EQ(spin->value(), c.valueTyped) << c.typed.toStdString();
        other->setFocus();
        EXPECT_EQ(spin->text(), c.textAfter) << c.typed.toStdString();
        EXPECT_EQ(spin->value(), c.valueAfter) << c.typed.toStdString();
    }
}

TEST_F(FlatSpinEditTest, TheRangeStaysWhenTheWindowDeactivatesOrAPopupOpens)
{
    type(QStringLiteral("40"));
    FocusOutReasons focusOut;
    spin->installEventFilter(&focusOut);

    // Another window becomes active: the box keeps what was typed.
    QWidget elsewhere;
    auto* elsewhereEdit = new QLineEdit(&elsewhere);
    elsewhereEdit->setFocus();
    ASSERT_TRUE(Activate(&elsewhere));
    ASSERT_TRUE(elsewhereEdit->hasFocus());
    EXPECT_EQ(focusOut.reasons, QList<Qt::FocusReason>{Qt::ActiveWindowFocusReason});
    EXPECT_EQ(spin->text(), QStringLiteral("40"));
    ASSERT_TRUE(Activate(&window));
    EXPECT_TRUE(spin->lineEdit()->hasFocus());
    EXPECT_EQ(spin->text(), QStringLiteral("40"));

    // A popup (a list, a menu) opens over the window and closes again.
    QMenu popup(&window);
    popup.addAction(QStringLiteral("Τίποτα"));
    popup.popup(window.mapToGlobal(QPoint(10, 30)));
    ASSERT_TRUE(popup.isVisible());
    EXPECT_EQ(focusOut.reasons, (QList<Qt::FocusReason>{Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}));
    EXPECT_EQ(spin->text(), QStringLiteral("40"));
    popup.close();
    EXPECT_EQ(spin->text(), QStringLiteral("40"));

    // Leaving for another control pulls it in.
    other->setFocus();
    EXPECT_EQ(spin->text(), QStringLiteral("15"));
}

TEST_F(FlatSpinEditTest, ArrowKeysAndButtonsStepWithinTheBounds)
{
    auto* up = spin->findChild<QToolButton*>(QStringLiteral("UpButton"));
    auto* down = spin->findChild<QToolButton*>(QStringLiteral("DownButton"));
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    QSignalSpy changes(spin, &TFlatSpinEditInteger::valueChanged);
    spin->setFocus();
    spin->setValue(14);
    QTest::keyClick(spin->lineEdit(), Qt::Key_Up);
    QTest::keyClick(spin->lineEdit(), Qt::Key_Up);
    EXPECT_EQ(spin->value(), 15);
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(spin->value(), 14);
    spin->setValue(0);
    QTest::keyClick(spin->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(spin->value(), 0);
    // A text that is not an integer steps from the lower bound.
    spin->lineEdit()->setText(QStringLiteral("x"));
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(spin->value(), 1);
    EXPECT_TRUE(spin->lineEdit()->hasFocus());
    EXPECT_EQ(changes.count(), 5);  // 14, 15, 14, 0, (x reads 0: no change) 1
}

TEST_F(FlatSpinEditTest, BorderInItsColourOrThePalettesMid)
{
    QPalette palette = spin->palette();
    palette.setColor(QPalette::Mid, QColor(1, 2, 3));
    spin->setPalette(palette);
    const auto border = [&] {
        const QImage image = spin->grab().toImage();
        // The box's corner, and the line that parts the buttons from the text.
        return QList<QRgb>{image.pixel(0, 0), image.pixel(image.width() - 1 - 15, image.height() / 2)};
    };
    EXPECT_EQ(border(), (QList<QRgb>{qRgb(1, 2, 3), qRgb(1, 2, 3)}));
    spin->setColorBorder(QColor(160, 150, 131));
    EXPECT_EQ(border(), (QList<QRgb>{qRgb(160, 150, 131), qRgb(160, 150, 131)}));
}

// A spin box to assistive technology: its role, its value, and the value set
// through it within the bounds.
TEST_F(FlatSpinEditTest, IsASpinBoxToAssistiveTechnology)
{
    spin->setValue(7);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(spin);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::SpinBox);
    QAccessibleValueInterface* value = face->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue(), QVariant(7));
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("7"));
    value->setCurrentValue(40);
    EXPECT_EQ(spin->value(), 15);
}

// The keys of a spin box: a step each for the arrows, ten for the page keys,
// never past a bound; keys that are no step leave the value alone.
TEST_F(FlatSpinEditTest, ArrowAndPageKeysStepAsInASpinBox)
{
    const struct {
        int from;
        Qt::Key key;
        int to;
    } cases[] = {
        {5, Qt::Key_Up, 6},      {5, Qt::Key_Down, 4},     {2, Qt::Key_PageUp, 12}, {13, Qt::Key_PageDown, 3},
        {9, Qt::Key_PageUp, 15}, {4, Qt::Key_PageDown, 0}, {15, Qt::Key_Up, 15},    {0, Qt::Key_Down, 0},
        {5, Qt::Key_Return, 5},  {5, Qt::Key_Home, 5},
    };
    spin->setFocus();
    for (const auto& c : cases) {
        spin->setValue(c.from);
        QTest::keyClick(spin, c.key);
        EXPECT_EQ(spin->value(), c.to) << c.from << " key " << c.key;
        EXPECT_EQ(spin->text(), QString::number(c.to)) << c.from << " key " << c.key;
    }
}
