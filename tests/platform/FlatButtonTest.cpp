// The flat button: the focus comes before the command, and its colours.
#include "platform/FlatButton.h"
#include "platform/Command.h"
#include "platform/FlatSpinEdit.h"
#include "tests/platform/PlatformTest.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

class FlatButtonTest : public ActiveWindow {};

}  // namespace

TEST_F(FlatButtonTest, TakesTheFocusBeforeItsCommandRuns)
{
    struct Form : QWidget {
        TFlatSpinEditInteger* spin = new TFlatSpinEditInteger(this);
        TFlatButton* button = new TFlatButton(this);
        int seen = -1;
        bool buttonHadFocus = false;
        void buttonClick()
        {
            seen = spin->value();
            buttonHadFocus = button->hasFocus();
        }
    };
    auto* form = new Form;
    form->setParent(&window);
    form->setGeometry(0, 0, 300, 60);
    form->spin->setGeometry(0, 0, 100, 20);
    form->spin->setMaxValue(15);
    form->button->setGeometry(0, 30, 100, 25);
    connectCommand(form->button, &TFlatButton::clicked, form, &Form::buttonClick);
    activate();

    form->spin->setFocus();
    form->spin->lineEdit()->clear();
    QTest::keyClicks(form->spin->lineEdit(), QStringLiteral("40"));
    QTest::mouseClick(form->button, Qt::LeftButton);
    EXPECT_EQ(form->seen, 15);
    EXPECT_TRUE(form->buttonHadFocus);

    // A right click neither takes the focus nor runs the command.
    form->seen = -1;
    form->spin->setFocus();
    QTest::mouseClick(form->button, Qt::RightButton);
    EXPECT_EQ(form->seen, -1);
    EXPECT_TRUE(form->spin->lineEdit()->hasFocus());
}

TEST_F(FlatButtonTest, PaintsItsColoursOrThePalettes)
{
    auto* button = new TFlatButton(&window);
    button->setGeometry(10, 10, 105, 25);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, QColor(200, 200, 200));
    palette.setColor(QPalette::Midlight, QColor(10, 20, 30));
    palette.setColor(QPalette::Mid, QColor(40, 50, 60));
    button->setPalette(palette);
    activate();

    // Face (away from the text), top-left edge, bottom-right edge.
    const auto look = [&] {
        const QImage image = button->grab().toImage();
        return QList<QRgb>{image.pixel(3, 3), image.pixel(0, 12), image.pixel(104, 12)};
    };
    other->setFocus();
    EXPECT_EQ(look(), (QList<QRgb>{qRgb(200, 200, 200), qRgb(40, 50, 60), qRgb(40, 50, 60)}));
    button->setFocus();
    EXPECT_EQ(look(), (QList<QRgb>{qRgb(10, 20, 30), qRgb(40, 50, 60), qRgb(40, 50, 60)}));

    button->setColorFocused(QColor(143, 183, 207));
    button->setColorHighLight(QColor(255, 255, 255));
    button->setColorShadow(QColor(160, 150, 131));
    EXPECT_EQ(look(), (QList<QRgb>{qRgb(143, 183, 207), qRgb(255, 255, 255), qRgb(160, 150, 131)}));
    // While it is down the edges swap.
    button->setDown(true);
    EXPECT_EQ(look(), (QList<QRgb>{qRgb(143, 183, 207), qRgb(160, 150, 131), qRgb(255, 255, 255)}));
    button->setDown(false);
    other->setFocus();
    EXPECT_EQ(look(), (QList<QRgb>{qRgb(200, 200, 200), qRgb(255, 255, 255), qRgb(160, 150, 131)}));
}

// The focused button and the button under the pointer are both filled; only
// the focused one shows the dotted rectangle inside its edge, in the text's
// colour, and nothing of it on the edge or the face around it.
TEST_F(FlatButtonTest, TheFocusShowsAsARectangleInsideTheButton)
{
    auto* focused = new TFlatButton(&window);
    auto* hovered = new TFlatButton(&window);
    for (TFlatButton* button : {focused, hovered}) {
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, QColor(0, 0, 0));
        button->setPalette(palette);
        button->setColorFocused(QColor(143, 183, 207));
    }
    focused->setGeometry(10, 10, 105, 25);
    hovered->setGeometry(10, 50, 105, 25);
    activate();
    focused->setFocus();
    QTest::mouseMove(hovered, QPoint(50, 12));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hovered->underMouse(); }));

    // Pixels of the text colour along each side of the rectangle, and just
    // outside it.
    const auto dots = [](TFlatButton* button, int inset) {
        const QImage image = button->grab().toImage();
        const int right = image.width() - 1 - inset, bottom = image.height() - 1 - inset;
        int count = 0;
        for (int x = inset; x <= right; ++x)
            count += (image.pixel(x, inset) == qRgb(0, 0, 0)) + (image.pixel(x, bottom) == qRgb(0, 0, 0));
        for (int y = inset + 1; y < bottom; ++y)
            count += (image.pixel(inset, y) == qRgb(0, 0, 0)) + (image.pixel(right, y) == qRgb(0, 0, 0));
        return count;
    };
    const int inset = TFlatButton::focusInset;
    // Dotted: about every other pixel of the 2 x 97 + 2 x 15 around it.
    EXPECT_GT(dots(focused, inset), 100);
    EXPECT_LT(dots(focused, inset), 130);
    EXPECT_EQ(dots(focused, inset - 1), 0);
    EXPECT_EQ(dots(hovered, inset), 0) << "the button under the pointer shows the focus too";
    // Both are filled as before.
    EXPECT_EQ(focused->grab().toImage().pixel(2, 2), qRgb(143, 183, 207));
    EXPECT_EQ(hovered->grab().toImage().pixel(2, 2), qRgb(143, 183, 207));
}
