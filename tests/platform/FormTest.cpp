// The form: our own caption bar above a client area of fixed size, what the
// form description hands to the window, placement, modal showing and the
// keys every window shares.
#include "platform/Form.h"
#include "platform/FlatButton.h"
#include "platform/FlatSpinEdit.h"
#include "platform/GradientCaption.h"
#include "tests/platform/PlatformTest.h"

#include <QAbstractButton>
#include <QAction>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A form as the windows build theirs: controls into the client area, then fixClientSize().
struct SampleForm : TForm {
    // The defaults leave room for the button: it ends at x 185 of 216 and y 240 of 250.
    explicit SampleForm(QSize client = {216, 250})
    {
        // Size, title and child controls are all in place before fixClientSize(), the call after
        // which the tests find them reflected in the window, the caption and the fixed size.
        clientArea()->resize(client);
        clientArea()->setWindowTitle(QStringLiteral("Πληροφορίες"));
        ok->setGeometry(32, 207, 153, 33);
        fixClientSize();
    }
    // Member initialisers run after the TForm base is built and before the constructor body, so
    // clientArea() already exists here and the body can place the button. The client area is its
    // parent and deletes it.
    QPushButton* ok = new QPushButton(QStringLiteral("OK"), clientArea());
};

// Where the caption bar's icon is, in window coordinates.
QPoint IconInWindow()
{
    // Window coordinates start at the outer edge of the border, so the border counts on both axes.
    // Vertically the point lies halfway down the bar.
    return QPoint(TForm::borderWidth + 2 + 8, TForm::borderWidth + TRxGradientCaption::barHeight / 2);
}

}  // namespace

TEST(Form, ClientKeepsItsSizeAndTheWindowIsFixed)
{
    for (const QSize client : {QSize(610, 226), QSize(216, 250)}) {
        SampleForm form(client);
        form.show();
        EXPECT_EQ(form.clientArea()->size(), client);
        // The border counts twice on each axis, the bar once and only in the height: a 610 by 226
        // client gives a window 610 + 2 borders wide and 226 + bar + 2 borders high.
        EXPECT_EQ(form.size(), QSize(client.width() + 2 * TForm::borderWidth,
                                     client.height() + TRxGradientCaption::barHeight + 2 * TForm::borderWidth));
        // Equal minimum and maximum sizes are what keep the window from being resized.
        EXPECT_EQ(form.minimumSize(), form.maximumSize());
        EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(form.clientArea()->mapTo(&form, QPoint(0, 0)),
                  QPoint(TForm::borderWidth, TForm::borderWidth + TRxGradientCaption::barHeight));
        EXPECT_EQ(form.gradientCaption()->objectName(), QStringLiteral("RxGradientCaption1"));
        EXPECT_EQ(form.clientArea()->objectName(), QStringLiteral("clientArea"));
        // The description's title becomes the caption and the window's title.
        EXPECT_EQ(form.gradientCaption()->caption(), QStringLiteral("Πληροφορίες"));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Πληροφορίες"));
    }
}

TEST(Form, TheDescriptionsFontsBecomeTheWindowsAndTheCaptions)
{
    // A family that is not installed stands in as DejaVu Sans Condensed,
    // whatever the desktop's own font is.
    const QString missing = QStringLiteral("Kestrove No Such Face");
    ASSERT_FALSE(QFontDatabase::hasFamily(missing));
    const QFont desktop = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Serif"), 11));
    // The font belongs to the whole application, so it must be put back however the test ends, or
    // later tests in the same process would run with it.
    const auto restore = qScopeGuard([&desktop] { QApplication::setFont(desktop); });

    TForm plain;
    QFont font(missing);
    font.setPointSize(8);
    plain.clientArea()->setFont(font);
    plain.fixClientSize();
    EXPECT_EQ(plain.font().family(), QStringLiteral("DejaVu Sans Condensed"));
    EXPECT_EQ(plain.clientArea()->font().family(), QStringLiteral("DejaVu Sans Condensed"));
    EXPECT_EQ(plain.font().pointSize(), 8);
    // Without a caption font of its own the bar shows the window's font in bold.
    EXPECT_EQ(plain.gradientCaption()->captionFont().family(), plain.font().family());
    EXPECT_EQ(plain.gradientCaption()->captionFont().pointSize(), 8);
    EXPECT_TRUE(plain.gradientCaption()->captionFont().bold());

    TForm described;
    described.clientArea()->setFont(font);
    // The caption's font travels as a property of the client area. Its 9 points and italics differ
    // from the window's 8 upright points, so a mix-up of the two would show.
    QFont captionFont(missing);
    captionFont.setPointSize(9);
    captionFont.setItalic(true);
    described.clientArea()->setProperty("captionFont", captionFont);
    described.fixClientSize();
    const QFont shown = described.gradientCaption()->captionFont();
    EXPECT_EQ(shown.family(), QStringLiteral("DejaVu Sans Condensed"));
    EXPECT_EQ(shown.pointSize(), 9);
    EXPECT_TRUE(shown.italic());
    // Bold belongs only to the fallback from the window's font; a described caption font keeps its
    // own weight.
    EXPECT_FALSE(shown.bold());
}

// An installed family is the one the window shows, not its stand-in.
TEST(Form, AnInstalledFamilyStaysItself)
{
    for (const char* family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Condensed"}) {
        SCOPED_TRACE(family);
        TForm form;
        QFont font(QString::fromLatin1(family));
        font.setPointSize(8);
        form.clientArea()->setFont(font);
        form.clientArea()->setProperty("captionFont", font);
        form.fixClientSize();
        EXPECT_EQ(form.font().family(), QString::fromLatin1(family));
        EXPECT_EQ(form.gradientCaption()->captionFont().family(), QString::fromLatin1(family));
    }
}

TEST(Form, AControlTakesTheTextOfTheLabelThatStandsForIt)
{
    TForm form;
    QWidget* client = form.clientArea();
    auto* lives = new QLineEdit(client);
    auto* brightness = new TFlatSpinEditInteger(client);
    auto* named = new QLineEdit(client);
    named->setAccessibleName(QStringLiteral("Own name"));
    // A single & marks the shortcut letter and is left out of the name, while && stands for one
    // real &. The colon stays.
    auto* livesLabel = new QLabel(QStringLiteral("&Ζωές:"), client);
    livesLabel->setBuddy(lives);
    auto* brightnessLabel = new QLabel(QStringLiteral("Φωτεινότητα && ένταση:"), client);
    brightnessLabel->setBuddy(brightness);
    (new QLabel(QStringLiteral("Άλλο:"), client))->setBuddy(named);
    // The labels need their buddies by now, since the names are expected right after this call.
    form.fixClientSize();

    EXPECT_EQ(lives->accessibleName(), QStringLiteral("Ζωές:"));
    EXPECT_EQ(brightness->accessibleName(), QStringLiteral("Φωτεινότητα & ένταση:"));
    // The focus rests on the box's text part, which is named too.
    EXPECT_EQ(brightness->lineEdit()->accessibleName(), QStringLiteral("Φωτεινότητα & ένταση:"));
    // This edit has a label as well, but a name set beforehand wins over the label's text.
    EXPECT_EQ(named->accessibleName(), QStringLiteral("Own name"));
}

TEST(Form, CentresItsFrameOnTheScreenAndOnAnotherWindow)
{
    SampleForm main({610, 226});
    SampleForm about;
    main.centerOnScreen();
    const QRect area = main.screen()->availableGeometry();
    EXPECT_EQ(main.frameGeometry().center(), area.center());
    // Off the screen's centre, the main window can no longer share its centre with a form that was
    // only centred on the screen.
    main.move(main.pos() + QPoint(-100, 37));
    about.centerOn(&main);
    EXPECT_EQ(about.frameGeometry().center(), main.frameGeometry().center());

    // A window with a frame of the window system's: the frame is what is centred.
    QWidget framed;
    framed.resize(301, 151);
    framed.move(3, 5);
    framed.show();
    // The frame's size is known only once the window system has shown the window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&framed));
    // Equal rectangles mean no frame was added, so there is nothing left to tell apart. The checks
    // above have already run by then.
    if (framed.frameGeometry() == framed.geometry())
        GTEST_SKIP() << "no window frame on the " << QGuiApplication::platformName().toStdString() << " platform";
    CenterOnScreen(&framed);
    EXPECT_EQ(framed.frameGeometry().center(), framed.screen()->availableGeometry().center());
}

TEST(Form, ShowModalReturnsTheResultOrZeroWhenClosedOtherwise)
{
    SampleForm about;
    QObject::connect(about.ok, &QPushButton::clicked, &about, [&] { about.setModalResult(1); });
    const struct {
        const char* how;
        // Each 0 after the first "ok" shows that the earlier 1 does not linger, and the closing
        // "ok" that the form can be shown again after every other way of closing it.
        int result;
    } ways[] = {{"ok", 1}, {"close box", 0}, {"system menu", 0}, {"icon double click", 0}, {"alt+f4", 0}, {"ok", 1}};
    for (const auto& way : ways) {
        // As a std::string, == compares the characters; on const char* it would compare addresses.
        const std::string how = way.how;
        // showModal() returns only when the form closes, so the action is queued first and runs
        // from the event loop inside that call. The fallback result -1 matches no expected value,
        // so a way that fails to close the form fails its case instead of hanging the test.
        QTimer::singleShot(0, &about, [&] {
            EXPECT_TRUE(about.isVisible());
            EXPECT_EQ(QApplication::activeModalWidget(), &about);
            if (how == "ok")
                QTest::mouseClick(about.ok, Qt::LeftButton);
            else if (how == "close box")
                QTest::mouseClick(about.findChild<QAbstractButton*>(QStringLiteral("CloseBox")), Qt::LeftButton);
            else if (how == "system menu")
                about.findChild<QAction*>(QStringLiteral("CloseAction"))->trigger();
            else if (how == "icon double click")
                QTest::mouseDClick(about.windowHandle(), Qt::LeftButton, {}, IconInWindow());
            else
                QTest::keyClick(about.windowHandle(), Qt::Key_F4, Qt::AltModifier);
            // Anything left open would end the test here.
            if (about.isVisible())
                about.setModalResult(-1);
        });
        EXPECT_EQ(about.showModal(), way.result) << how;
        EXPECT_FALSE(about.isVisible());
        EXPECT_FALSE(about.isModal());
    }

    // Showing modally requires a hidden form; one already on screen makes showModal() throw.
    about.show();
    EXPECT_THROW(about.showModal(), std::logic_error);
}

TEST(Form, EnterPressesTheFocusedPushButtonAndEscapeDoesNothing)
{
    SampleForm form;
    auto* flat = new TFlatButton(form.clientArea());
    flat->setGeometry(32, 150, 153, 25);
    auto* edit = new QLineEdit(form.clientArea());
    edit->setGeometry(32, 100, 153, 19);
    QStringList clicked;
    QObject::connect(form.ok, &QPushButton::clicked, [&] { clicked << QStringLiteral("ok"); });
    QObject::connect(flat, &QPushButton::clicked, [&] { clicked << QStringLiteral("flat"); });
    // A widget has the focus only while its window is active, so the hasFocus() check in the loop
    // depends on this.
    ASSERT_TRUE(Activate(&form));

    const struct {
        QWidget* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList clicked;
    } cases[] = {
        {form.ok, Qt::Key_Return, Qt::NoModifier, {"ok"}}, {form.ok, Qt::Key_Enter, Qt::KeypadModifier, {"ok"}},
        {flat, Qt::Key_Return, Qt::NoModifier, {"flat"}},  {flat, Qt::Key_Enter, Qt::KeypadModifier, {"flat"}},
        {form.ok, Qt::Key_Escape, Qt::NoModifier, {}},     {flat, Qt::Key_Escape, Qt::NoModifier, {}},
        {edit, Qt::Key_Return, Qt::NoModifier, {}},  // no button has the focus: nothing is pressed
        {edit, Qt::Key_Escape, Qt::NoModifier, {}},
    };
    for (const auto& c : cases) {
        // Emptied for each case, the list must match exactly, so a button pressed twice by one key
        // fails as well.
        clicked.clear();
        c.focus->setFocus();
        ASSERT_TRUE(c.focus->hasFocus());
        // The key goes to the window, not straight to the widget, so it takes the same path
        // through the form as a real key press.
        QTest::keyClick(form.windowHandle(), c.key, c.modifiers);
        EXPECT_EQ(clicked, c.clicked) << c.focus->metaObject()->className() << " key " << c.key;
        EXPECT_TRUE(form.isVisible());
    }
}
