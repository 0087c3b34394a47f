// The form: our own caption bar above a client area of fixed size, modal showing.
#include "platform/Form.h"
#include "platform/GradientCaption.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A form as the windows build theirs: controls into the client area, then fixClientSize().
struct SampleForm : TForm {
    // The button already exists when this body runs: its initializer comes after the TForm base,
    // which supplies clientArea(), and before the body. fixClientSize() comes last, once the size,
    // title and start colour are set. With the default 216x250 client the button fits (it ends at
    // 185, 240); in a client 226 high its lower 14 pixels fall outside.
    explicit SampleForm(QSize client = {216, 250}, QColor start = Qt::red)
    {
        clientArea()->resize(client);
        clientArea()->setWindowTitle(QStringLiteral("Πληροφορίες"));
        ok->setGeometry(32, 207, 153, 33);
        gradientCaption()->setStartColor(start);
        fixClientSize();
    }
    // Owned by the client area as its Qt parent, so the form must not delete it.
    QPushButton* ok = new QPushButton(QStringLiteral("OK"), clientArea());
};

// Activation arrives through the event loop, so asking for it is not enough: this waits and
// returns false if the window is not active in time. Callers assert on the result, since what they
// check next depends on focus.
bool activate(QWidget* w)
{
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

}  // namespace

TEST(Form, ClientKeepsItsSizeAndTheWindowIsFixed)
{
    for (const QSize client : {QSize(610, 226), QSize(216, 250)}) {
        SampleForm form(client);
        form.show();
        EXPECT_EQ(form.clientArea()->size(), client);
        // The border counts on both sides, the bar once. The bar lies between the top border and
        // the client, which is why the client's origin below is one border in and a border plus
        // the bar down.
        EXPECT_EQ(form.size(), QSize(client.width() + 2 * TForm::borderWidth,
                                     client.height() + TRxGradientCaption::barHeight + 2 * TForm::borderWidth));
        // Equal minimum and maximum sizes are what keeps a Qt window from being resized.
        EXPECT_EQ(form.minimumSize(), form.maximumSize());
        EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(form.clientArea()->mapTo(&form, QPoint(0, 0)),
                  QPoint(TForm::borderWidth, TForm::borderWidth + TRxGradientCaption::barHeight));
        EXPECT_EQ(form.gradientCaption()->objectName(), QStringLiteral("RxGradientCaption1"));
        // The description's title becomes the caption and the window's title.
        EXPECT_EQ(form.gradientCaption()->caption(), QStringLiteral("Πληροφορίες"));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Πληροφορίες"));
    }
}

TEST(Form, CentresOnTheScreenAndOnAnotherWindow)
{
    SampleForm main({610, 226});
    SampleForm about;
    main.centerOnScreen();
    const QPoint screenCentre = main.screen()->availableGeometry().center();
    // Centres are whole pixels, so even and odd sizes can round differently; two pixels in all are
    // allowed for that.
    EXPECT_LE((main.frameGeometry().center() - screenCentre).manhattanLength(), 2);
    // Moves the main window off the screen's centre. Otherwise a centerOn() that used the screen
    // instead of the given window would pass as well.
    main.move(main.pos() + QPoint(-100, 37));
    about.centerOn(&main);
    EXPECT_LE((about.frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 2);
}

TEST(Form, ShowModalReturnsTheResultOrZeroForTheCloseBox)
{
    SampleForm about;
    QObject::connect(about.ok, &QPushButton::clicked, &about, [&] { about.setModalResult(1); });
    // One form object goes through all the ways in turn. A 0 right after the first 1 shows that an
    // old result does not linger, and the last row that the form can still return 1 after being
    // closed without a result.
    const struct {
        const char* how;
        int result;
    } ways[] = {{"ok", 1}, {"close box", 0}, {"system menu", 0}, {"ok", 1}};
    for (const auto& way : ways) {
        const std::string how = way.how;
        // Queued before showModal(), which blocks, so it runs inside the modal loop. Capturing the
        // loop's locals by reference works because showModal() returns only after this has closed
        // the form.
        QTimer::singleShot(0, &about, [&] {
            EXPECT_TRUE(about.isVisible());
            EXPECT_EQ(QApplication::activeModalWidget(), &about);
            if (how == "ok")
                QTest::mouseClick(about.ok, Qt::LeftButton);
            else if (how == "close box")
                QTest::mouseClick(about.gradientCaption()->closeBox(), Qt::LeftButton);
            else
                about.gradientCaption()->systemMenu()->findChild<QAction*>(QStringLiteral("CloseAction"))->trigger();
        });
        EXPECT_EQ(about.showModal(), way.result) << how;
        EXPECT_FALSE(about.isVisible());
        EXPECT_FALSE(about.isModal());
    }

    // Already showing without being modal, the form must refuse showModal() with an exception.
    about.show();
    EXPECT_THROW(about.showModal(), std::logic_error);
}

TEST(Form, AltF4ClosesAndDoubleClickOnTheCaptionChangesNothing)
{
    SampleForm form;
    ASSERT_TRUE(activate(&form));
    const QRect before = form.geometry();
    // Title bars commonly maximise their window on a double click; the unchanged geometry shows
    // this one does not.
    QTest::mouseDClick(form.gradientCaption(), Qt::LeftButton, {}, QPoint(100, 9));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.geometry(), before);

    // Sent to the button and not to the form, so the shortcut must work from a child control.
    QTest::keyClick(form.ok, Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(form.isVisible());
}

TEST(Form, SystemMenuOffersMoveAndClose)
{
    SampleForm form;
    QStringList texts;
    for (QAction* action : form.gradientCaption()->systemMenu()->actions())
        if (!action->isSeparator())
            texts << action->text();
    // Comparing the whole list fixes the order as well. The ampersands mark the menu's access
    // keys.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("&Move"), QStringLiteral("&Close")}));
}

TEST(Caption, GradientFromTheStartColourWhenActiveInactiveColoursOtherwise)
{
    const QColor lime(0, 255, 0);
    SampleForm form({610, 226}, lime);
    TRxGradientCaption* caption = form.gradientCaption();
    // Read from the Active group by name, because the form is not shown yet and its current group
    // could be another.
    const QColor highlight = caption->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_EQ(caption->gradientStart(true), lime);
    EXPECT_EQ(caption->gradientEnd(true), highlight);
    EXPECT_NE(caption->gradientStart(false), lime);
    EXPECT_EQ(caption->captionFont().pixelSize(), 11);
    EXPECT_TRUE(caption->captionFont().bold());

    ASSERT_TRUE(activate(&form));
    // Takes a fresh picture at each call, so the same function serves for the active and the
    // inactive state.
    const auto bandColours = [&] {
        const QImage image = caption->grab().toImage();
        QList<QColor> row;
        for (int x = 0; x < image.width(); ++x)
            row << image.pixelColor(x, image.height() - 1);  // below the icon and the text
        return row;
    };
    QList<QColor> active = bandColours();
    // Stops the test here if the picture has another width; first() and last() below need a row
    // that is not empty.
    ASSERT_EQ(active.size(), 610);
    EXPECT_EQ(active.first(), lime);
    // Compared through rgb(), as 8-bit channels: QColor's own comparison also looks at the colour
    // spec and 16-bit channels, which a palette colour need not share with a pixel.
    EXPECT_EQ(active.last().rgb(), highlight.rgb());
    // 128 bands of one colour each, changing left to right.
    QList<QColor> distinct;
    // Counts changes of colour from left to right, so a colour that came back later would count
    // again. At 610 pixels a band is nearly 5 wide. Neighbouring bands may round to the same
    // colour, hence a lower limit of half the steps.
    for (const QColor& c : active)
        if (distinct.isEmpty() || distinct.last() != c)
            distinct << c;
    EXPECT_LE(distinct.size(), TRxGradientCaption::gradientSteps);
    EXPECT_GE(distinct.size(), TRxGradientCaption::gradientSteps / 2);

    // Activating a second window is what makes the first inactive; the first stays open and is
    // pictured again.
    SampleForm other;
    ASSERT_TRUE(activate(&other));
    EXPECT_FALSE(form.isActiveWindow());
    const QList<QColor> inactive = bandColours();
    EXPECT_EQ(inactive.first().rgb(), caption->gradientStart(false).rgb());
    EXPECT_EQ(inactive.last().rgb(), caption->gradientEnd(false).rgb());
}

TEST(Caption, DraggingOrTheSystemMenusMoveShiftTheWindow)
{
    SampleForm form;
    form.move(200, 150);
    ASSERT_TRUE(activate(&form));
    TRxGradientCaption* caption = form.gradientCaption();

    // Without a window manager to hand the move to, the bar follows the mouse itself.
    QTest::mousePress(caption, Qt::LeftButton, {}, QPoint(100, 9));
    // From (100, 9) to (150, 30) is a shift of (50, 21), which takes the window from (200, 150) to
    // (250, 171).
    QTest::mouseMove(caption, QPoint(150, 30));
    QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(150, 30));
    EXPECT_EQ(form.pos(), QPoint(250, 171));

    // Each row starts where the one before ended, and an arrow key moves 8 pixels. Right and Down
    // lead from (250, 171) to (258, 179). Two Lefts would reach x = 242, but Esc restores 258. Up
    // gives y = 171, and the Up after Enter no longer counts. A changed or reordered row shifts
    // the expected positions after it.
    const struct {
        Qt::Key keys[3];
        QPoint expected;
    } moves[] = {
        {{Qt::Key_Right, Qt::Key_Down, Qt::Key_Return}, QPoint(258, 179)},
        {{Qt::Key_Left, Qt::Key_Left, Qt::Key_Escape}, QPoint(258, 179)},  // Esc puts it back
        {{Qt::Key_Up, Qt::Key_Enter, Qt::Key_Up}, QPoint(258, 171)},       // keys after Enter do nothing
    };
    for (const auto& move : moves) {
        // The keys are sent only after trigger() has returned, so the move has to go on through
        // ordinary events and not block in a loop of its own.
        caption->systemMenu()->findChild<QAction*>(QStringLiteral("MoveAction"))->trigger();
        for (const Qt::Key key : move.keys)
            QTest::keyClick(caption, key);
        EXPECT_EQ(form.pos(), move.expected);
        // However the move ended, by Return, Enter or Esc, both grabs must be released; one left
        // over would keep input from the other widgets.
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    }
}
