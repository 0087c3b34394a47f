// The caption bar: its gradient, its system menu and icon, moving the window.
#include "platform/GradientCaption.h"
#include "platform/Form.h"
#include "tests/platform/PlatformTest.h"

#include <QAction>
#include <QMenu>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// A form whose bar is 256 pixels wide: two pixels for each of the 128 steps.
struct BarForm : TForm {
    BarForm()
    {
        clientArea()->resize(256, 40);
        fixClientSize();
        gradientCaption()->setCaption(QStringLiteral("Kestrove"));
    }
};

// The colours of the bar's bottom row, below the icon and the text.
QList<QRgb> BandColours(TRxGradientCaption* caption)
{
    const QImage image = caption->grab().toImage();
    QList<QRgb> row;
    for (int x = 0; x < image.width(); ++x)
        row << image.pixelColor(x, image.height() - 1).rgb();
    return row;
}

QPoint IconInWindow()
{
    return QPoint(TForm::borderWidth + 2 + 8, TForm::borderWidth + TRxGradientCaption::barHeight / 2);
}

}  // namespace

TEST(GradientCaption, ActiveAndInactiveGradientsIn128Steps)
{
    BarForm form;
    QPalette palette = form.palette();
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(127, 128, 254));
    palette.setColor(QPalette::Active, QPalette::Dark, QColor(64, 64, 64));
    palette.setColor(QPalette::Active, QPalette::Midlight, QColor(191, 191, 191));
    form.setPalette(palette);
    TRxGradientCaption* caption = form.gradientCaption();
    caption->setStartColor(QColor(0, 255, 0));

    // Active: lime (0,255,0) to the highlight (127,128,254), step i is (i, 255-i, 2i).
    ASSERT_TRUE(Activate(&form));
    ASSERT_EQ(caption->width(), 256);
    const QList<QRgb> active = BandColours(caption);
    ASSERT_EQ(active.size(), 256);
    EXPECT_EQ(active.first(), qRgb(0, 255, 0));
    EXPECT_EQ(active.last(), qRgb(127, 128, 254));
    for (int step = 0; step < 128; ++step)
        for (int x : {2 * step, 2 * step + 1})
            ASSERT_EQ(active[x], qRgb(step, 255 - step, 2 * step)) << "x " << x;

    // Inactive: dark (64,64,64) to midlight (191,191,191), step i is 64+i in each channel.
    BarForm other;
    ASSERT_TRUE(Activate(&other));
    ASSERT_FALSE(form.isActiveWindow());
    const QList<QRgb> inactive = BandColours(caption);
    EXPECT_EQ(inactive.first(), qRgb(64, 64, 64));
    EXPECT_EQ(inactive.last(), qRgb(191, 191, 191));
    for (int step = 0; step < 128; ++step)
        for (int x : {2 * step, 2 * step + 1})
            ASSERT_EQ(inactive[x], qRgb(64 + step, 64 + step, 64 + step)) << "x " << x;
}

TEST(GradientCaption, SystemMenuOffersMoveAndClose)
{
    BarForm form;
    // A click on the icon opens it (it is made then).
    ASSERT_TRUE(Activate(&form));
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, IconInWindow());
    auto* menu = form.findChild<QMenu*>(QStringLiteral("SystemMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("&Move"), QStringLiteral("&Close")}));
    menu->hide();

    // Opened again, it is the same menu, not a second one.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, IconInWindow());
    EXPECT_EQ(form.findChildren<QMenu*>().size(), 1);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

TEST(GradientCaption, DoubleClickingTheIconClosesTheWindowAndNothingElseDoes)
{
    BarForm form;
    ASSERT_TRUE(Activate(&form));
    const QRect before = form.geometry();

    // Elsewhere on the bar a double click changes nothing.
    QTest::mouseDClick(form.windowHandle(), Qt::LeftButton, {}, QPoint(100, 9));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.geometry(), before);

    // Two separate clicks on the icon open its menu and close it again.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, IconInWindow());
    auto* menu = form.findChild<QMenu*>(QStringLiteral("SystemMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, IconInWindow());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(form.isVisible());

    QTest::mouseDClick(form.windowHandle(), Qt::LeftButton, {}, IconInWindow());
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(menu->isVisible());
}

TEST(GradientCaption, DraggingOrTheSystemMenusMoveShiftTheWindow)
{
    BarForm form;
    form.move(200, 150);
    ASSERT_TRUE(Activate(&form));
    TRxGradientCaption* caption = form.gradientCaption();

    // Without a window manager to hand the move to, the bar follows the mouse itself.
    QTest::mousePress(caption, Qt::LeftButton, {}, QPoint(100, 9));
    QTest::mouseMove(caption, QPoint(150, 30));
    QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(150, 30));
    EXPECT_EQ(form.pos(), QPoint(250, 171));

    const struct {
        Qt::Key keys[3];
        QPoint expected;
    } moves[] = {
        {{Qt::Key_Right, Qt::Key_Down, Qt::Key_Return}, QPoint(258, 179)},
        {{Qt::Key_Left, Qt::Key_Left, Qt::Key_Escape}, QPoint(258, 179)},  // Esc puts it back
        {{Qt::Key_Up, Qt::Key_Enter, Qt::Key_Up}, QPoint(258, 171)},  // keys after Enter do nothing
    };
    for (const auto& move : moves) {
        form.findChild<QAction*>(QStringLiteral("MoveAction"))->trigger();
        for (const Qt::Key key : move.keys)
            QTest::keyClick(caption, key);
        EXPECT_EQ(form.pos(), move.expected);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    }
}
