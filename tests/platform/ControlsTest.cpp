// The flat controls and the web label, driven as the user drives them.
#include "platform/Command.h"
#include "platform/DialogSeam.h"
#include "platform/FlatButton.h"
#include "platform/FlatComboBox.h"
#include "platform/FlatEdit.h"
#include "platform/FlatSpinEdit.h"
#include "tests/support/GuiTest.h"
#include "platform/WebLabel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A shown, active window for controls that need the keyboard focus.
class ActiveWindow : public ::testing::Test {
protected:
    // The other box takes the strip from y = 170 down, leaving the area above it free for the
    // control under test.
    void SetUp() override
    {
        window.resize(400, 200);
        other->setGeometry(0, 170, 100, 20);
    }
    // Call this after creating the controls: show() also shows the children that exist by then,
    // while a child added to a visible window stays hidden until shown itself. The wait matters
    // because widgets get keyboard focus only in an active window.
    void activate()
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget window;
    // A second place for the focus, so a test can make its control lose it. Declared after window,
    // which its initializer needs and which owns it.
    QLineEdit* other = new QLineEdit(&window);
};

}  // namespace

TEST_F(ActiveWindow, FlatEditLimitsTypingAndPastingButNotTheProgram)
{
    const struct {
        int limit;
        const char* start;
        bool selectAll;
        const char* typed;
        const char* clipboard;  // pasted with Ctrl+V after typing, when set
        const char* expected;
    } cases[] = {
        {2, "", false, "123", nullptr, "12"},
        {3, "1123", false, "4", nullptr, "1123"},    // the program's longer text stays, typing adds nothing
        {2, "12", true, "9", nullptr, "9"},          // typing over a selection
        {3, "1", false, "", "56789", "156"},         // a paste is cut to what fits
        {3, "123", false, "", "4", "123"},
        {0, "", false, "12345", "678", "12345678"},  // no limit
    };
    // Owned by the window, as are the other controls the tests create with new.
    auto* edit = new TFlatEdit(&window);
    activate();
    edit->setFocus();
    for (const auto& c : cases) {
        edit->setTypingLimit(c.limit);
        edit->setText(QString::fromUtf8(c.start));
        // The limit must not cut text set by the program: "1123" stays whole at limit 3.
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.start));
        if (c.selectAll)
            edit->selectAll();
        // setText leaves the cursor at the end, so typing appends unless the text is selected.
        // With "12" selected at limit 2, the 9 replaces both characters and fits.
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        // Null means no paste at all. With "1" at limit 3 two places are free, so of "56789" only
        // "56" goes in, giving "156".
        if (c.clipboard) {
            QGuiApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        }
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.expected)) << c.start << " + " << c.typed;
    }

    // Deleting from a text longer than the limit works; typing after it only within the limit.
    edit->setTypingLimit(3);
    edit->setText(QStringLiteral("11234"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Two deletions leave "112", which already fills the limit of 3, so the 9 is refused.
    QTest::keyClicks(edit, QStringLiteral("9"));
    EXPECT_EQ(edit->text(), QStringLiteral("112"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    // One more deletion leaves "11": the 9 fits and the 8 does not, giving "119".
    QTest::keyClicks(edit, QStringLiteral("98"));
    EXPECT_EQ(edit->text(), QStringLiteral("119"));
}

TEST_F(ActiveWindow, FlatComboBoxTypingChoosesNothingAndChoosingReplacesTheText)
{
    auto* combo = new TFlatComboBox(&window);
    combo->addItems({QStringLiteral("Τίποτα"), QStringLiteral("Κίτρινος Yoshi"), QStringLiteral("Μπλε Yoshi")});
    activate();
    EXPECT_TRUE(combo->isEditable());
    combo->showPopup();  // the list's items are 13 pixels high as it opens
    EXPECT_EQ(combo->view()->sizeHintForRow(0), 13);
    combo->hidePopup();

    const struct {
        int index;
        int expectedIndex;
        const char* expectedText;
    } choices[] = {{2, 2, "Μπλε Yoshi"}, {0, 0, "Τίποτα"}, {3, -1, ""}, {-1, -1, ""}, {255, -1, ""}, {1, 1, "Κίτρινος Yoshi"}};
    // Index 3 is one past the last item. An index outside the list clears both the choice and the
    // text, and the final 1 shows that the box recovers from that.
    for (const auto& c : choices) {
        combo->setItemIndex(c.index);
        EXPECT_EQ(combo->itemIndex(), c.expectedIndex) << c.index;
        EXPECT_EQ(combo->currentText(), QString::fromUtf8(c.expectedText)) << c.index;
    }

    // Typing, even an item's exact text, leaves no item chosen, also after leaving the box.
    combo->setFocus();
    // The loop left item 1 chosen; selecting its text makes the typing replace it instead of
    // adding to it.
    combo->lineEdit()->selectAll();
    TypeText(combo->lineEdit(), QStringLiteral("Μπλε Yoshi"));
    EXPECT_EQ(combo->itemIndex(), -1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Μπλε Yoshi"));
    // An editable QComboBox can adopt an item with the same text when editing ends, so the index
    // is checked again once the focus has gone and pending events are handled.
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(combo->itemIndex(), -1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Μπλε Yoshi"));

    // Choosing an item from the keyboard replaces the typed text.
    combo->setFocus();
    combo->setItemIndex(0);
    // A single added character is enough to drop the choice from 0 to -1, while the text keeps
    // what was there.
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("x"));
    EXPECT_EQ(combo->itemIndex(), -1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Τίποτα") + u'x');
    combo->setItemIndex(1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Κίτρινος Yoshi"));
}

TEST(FlatSpinEdit, SetValuePullsIntoTheBounds)
{
    TFlatSpinEditInteger spin;
    spin.setMinValue(0);
    spin.setMaxValue(15);
    EXPECT_EQ(spin.value(), 0);
    const struct {
        int set;
        // Values outside 0 to 15 go to the nearer bound instead of being refused: 16 and INT_MAX
        // give 15, -1 and INT_MIN give 0.
        int value;
    } cases[] = {{7, 7}, {15, 15}, {16, 15}, {255, 15}, {-1, 0}, {INT_MIN, 0}, {INT_MAX, 15}, {0, 0}};
    for (const auto& c : cases) {
        spin.setValue(c.set);
        EXPECT_EQ(spin.value(), c.value) << c.set;
        EXPECT_EQ(spin.text(), QString::number(c.value));
    }
}

TEST_F(ActiveWindow, FlatSpinEditTypingFocusOutAndSteps)
{
    auto* spin = new TFlatSpinEditInteger(&window);
    spin->setGeometry(0, 0, 169, 20);
    spin->setMinValue(0);
    spin->setMaxValue(15);
    activate();
    EXPECT_EQ(spin->height(), 20);
    // Taken from the locale, because the separator the box accepts may be a comma or a point.
    const QString decimal = QLocale().decimalPoint();

    const struct {
        QString typed;
        QString text;       // after typing: only digits, signs and the decimal separator get in
        // While the box has the focus the bounds are not applied: 40 reads as 40 although the
        // maximum is 15. Text that is no integer reads as 0.
        int valueTyped;     // value() before leaving
        QString textAfter;  // after leaving the box
        // Leaving rewrites only integers out of bounds, 40 to 15 and -3 to 0. Other text stays as
        // typed, so "+7" keeps its sign and "-" stays although it reads as 0.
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
        spin->setFocus();
        // Cleared through the line edit, since setValue would put a number there.
        spin->lineEdit()->clear();
        QTest::keyClicks(spin->lineEdit(), c.typed);
        EXPECT_EQ(spin->text(), c.text) << c.typed.toStdString();
        EXPECT_EQ(spin->value(), c.valueTyped) << c.typed.toStdString();
        other->setFocus();
        EXPECT_EQ(spin->text(), c.textAfter) << c.typed.toStdString();
        EXPECT_EQ(spin->value(), c.valueAfter) << c.typed.toStdString();
    }

    // Arrow keys and buttons step by one within the bounds; a non-integer text steps from the lower bound.
    QSignalSpy changes(spin, &TFlatSpinEditInteger::valueChanged);
    spin->setFocus();
    // The last case left an empty text reading as 0, so going to 14 is the first counted change.
    spin->setValue(14);
    QTest::keyClick(spin->lineEdit(), Qt::Key_Up);
    // Already at 15, so this step changes nothing and emits no signal.
    QTest::keyClick(spin->lineEdit(), Qt::Key_Up);
    EXPECT_EQ(spin->value(), 15);
    QTest::mouseClick(spin->downButton(), Qt::LeftButton);
    EXPECT_EQ(spin->value(), 14);
    spin->setValue(0);
    QTest::keyClick(spin->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(spin->value(), 0);
    // Set from code, because a typed letter would be filtered out. It reads as 0, and the step up
    // from the lower bound 0 gives 1.
    spin->lineEdit()->setText(QStringLiteral("x"));
    QTest::mouseClick(spin->upButton(), Qt::LeftButton);
    EXPECT_EQ(spin->value(), 1);
    // Clicking the step buttons must leave the focus in the text.
    EXPECT_TRUE(spin->lineEdit()->hasFocus());
    EXPECT_EQ(changes.count(), 5);  // 14, 15, 14, 0, (x reads 0: no change) 1
}

// The spin box applies its bounds when it loses the focus, so the button has to take the focus
// before clicked is emitted; otherwise the command would read the raw 40.
TEST_F(ActiveWindow, FlatButtonTakesTheFocusBeforeItsCommandRuns)
{
    struct Form : QWidget {
        TFlatSpinEditInteger* spin = new TFlatSpinEditInteger(this);
        TFlatButton* button = new TFlatButton(this);
        // -1 marks that the command has not run.
        int seen = -1;
        bool buttonHadFocus = false;
        void buttonClick()
        {
            seen = spin->value();
            buttonHadFocus = button->hasFocus();
        }
    };
    // Given its parent before activate(), so it is shown along with the window, which then owns
    // it.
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
    // The left click moved the focus to the button, so it has to be put back first.
    form->spin->setFocus();
    QTest::mouseClick(form->button, Qt::RightButton);
    EXPECT_EQ(form->seen, -1);
    EXPECT_TRUE(form->spin->lineEdit()->hasFocus());
}

TEST(FlatButton, DefaultColours)
{
    // Highlight and shadow start out as the same colour.
    TFlatButton button;
    EXPECT_EQ(button.colorFocused(), QColor(143, 183, 207));
    EXPECT_EQ(button.colorHighLight(), QColor(160, 150, 131));
    EXPECT_EQ(button.colorShadow(), QColor(160, 150, 131));
}

TEST_F(ActiveWindow, WebLabelColoursAndOpening)
{
    auto* label = new TWebLabel(&window);
    label->setGeometry(10, 10, 184, 26);
    label->setText(QStringLiteral("example.org"));
    label->setLink(QUrl(QStringLiteral("https://example.org/kestrove")));
    activate();
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    // Read afresh at each call, because the label shows its state through this colour: blue at
    // rest, dark blue under the pointer, red while pressed.
    const auto colour = [&] { return label->palette().color(QPalette::WindowText); };

    QList<QUrl> opened;
    // Captured by reference, so the test can later make the same opener refuse.
    bool succeed = true;
    // Replaces the opener for the whole class, so nothing reaches the desktop's browser.
    TWebLabel::setUrlOpener([&](const QUrl& url) {
        opened << url;
        return succeed;
    });
    QSignalSpy openedSignal(label, &TWebLabel::linkOpened);
    DialogSeam::reset();
    DialogSeam::setRecording(true);

    EXPECT_EQ(colour(), QColor(0, 0, 255));
    // Sent by hand, so the test does not depend on where the real pointer is. The label sits at
    // (10, 10), so its point (5, 5) is (15, 15) in the window.
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), label->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(label, &enter);
    EXPECT_EQ(colour(), QColor(0, 0, 128));
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(colour(), QColor(255, 0, 0));
    // Pressing only changes the colour; the link opens on release.
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(5, 5));
    // The pointer is still over the label, so it goes back to dark blue and not to the resting
    // blue.
    EXPECT_EQ(colour(), QColor(0, 0, 128));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/kestrove")));
    EXPECT_EQ(openedSignal.count(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    EXPECT_EQ(colour(), QColor(0, 0, 255));

    // The desktop refusing the link shows nothing; a right click opens nothing.
    succeed = false;
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(label, Qt::RightButton, {}, QPoint(5, 5));
    // The refused left click still reached the opener, making two calls, but linkOpened is emitted
    // only on success and stays at 1.
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(openedSignal.count(), 1);
    EXPECT_TRUE(DialogSeam::takeShown().isEmpty());
    EXPECT_EQ(colour(), QColor(0, 0, 255));

    // The opener refers to local variables of this test, so it must be gone before they are.
    TWebLabel::setUrlOpener(nullptr);
    DialogSeam::reset();
}
