// The flat button: the focus comes before the command, and its colours.
#include "platform/Command.h"
#include "platform/FlatButton.h"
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
