// The message, error and question boxes, shown for real and through the
// test hooks.
#include "platform/MessageBoxes.h"
#include "platform/Application.h"
#include "platform/MessageBoxes.h"
#include "tests/platform/PlatformTest.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Checks the message, error and question boxes in two ways. With recording on, a call returns at
// once and what it would have shown is read back through takeShown; with recording off, a real
// QMessageBox opens and a callback queued by OnNextModal inspects and closes it. That callback has
// to be queued before the call that opens the box, because the call returns only after the box has
// closed. The hooks and the application title are static state shared between tests, so the
// fixture resets the hooks around each test and sets the title again before it.
class MessageBoxesTest : public ::testing::Test {
protected:
    // Title is declared further down but is already initialised here, since the whole fixture
    // object is constructed before SetUp runs.
    void SetUp() override
    {
        TMessageBox::resetTestHooks();
        TApplication::setTitle(Title);
    }

    // Any title the program sets.
    const QString Title = QStringLiteral("Τίτλος <i>δοκιμής</i>");
    // Runs even when a test stops at a failed ASSERT, so recording left on cannot reach a later
    // test that needs real boxes.
    void TearDown() override { TMessageBox::resetTestHooks(); }
};

// The label showing the box's text.
QLabel* TextLabel(QMessageBox* box)
{
    // The name is the one Qt gives its label internally. If no child has it the result is null.
    return box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
}

QStringList ButtonTexts(QMessageBox* box)
{
    QStringList texts;
    for (QAbstractButton* button : box->findChild<QDialogButtonBox*>()->buttons())
        texts << button->text();
    // The order of the buttons depends on the platform's layout, so they are compared sorted. The
    // sort goes by character code: "Όχι" (U+038C) comes before "Ναι" (U+039D).
    texts.sort();
    return texts;
}

// The box's frame is centred on the screen's available area.
void ExpectCentred(QMessageBox* box)
{
    // frameGeometry includes the title bar and borders. The centres must match to the pixel, and
    // QRect rounds them to whole pixels: an area covering x 0 to 799 has its centre at 399.
    EXPECT_EQ(box->frameGeometry().center(), box->screen()->availableGeometry().center())
        << "frame " << box->frameGeometry().x() << "," << box->frameGeometry().y() << " "
        << box->frameGeometry().width() << "x" << box->frameGeometry().height();
}

}  // namespace

TEST(WithFullStop, AddsOneWhenTheLastCharacterComesAfterTheFullStop)
{
    // Only the last character counts, compared by its code with the full stop, 0x2E. "2" (0x32),
    // "/" (0x2F) and "α" (U+03B1) lie above it and get a full stop; "!" (0x21), ")" (0x29), "-"
    // (0x2D) and the blank (0x20) lie below it and do not. The full stop itself is not doubled,
    // and empty text stays empty.
    const struct {
        const char16_t* text;
        const char16_t* shown;
    } cases[] = {
        {u"Cannot open file C:\\a.zst", u"Cannot open file C:\\a.zst."},
        {u"'abc' is not a valid integer value", u"'abc' is not a valid integer value."},  // "'" < "."
        {u"Error 42", u"Error 42."},
        {u"Σφάλμα", u"Σφάλμα."},
        {u"Done.", u"Done."},
        {u"Really!", u"Really!"},
        {u"(see above)", u"(see above)"},
        {u"a-", u"a-"},
        {u"a/", u"a/."},  // "/" is the character after "."
        {u"trailing blank ", u"trailing blank "},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithFullStop(QString::fromUtf16(c.text)), QString::fromUtf16(c.shown))
            << QString::fromUtf16(c.text).toStdString();
}

TEST_F(MessageBoxesTest, TheSeamRecordsEveryBoxAndAnswersQuestionsAsToldNoOtherwise)
{
    // No callback is queued in this test, so a box shown for real would wait for somebody to close
    // it.
    TMessageBox::setRecording(true);
    ShowMessage(QStringLiteral(" Τα μπλε block ενεργοποιήθηκαν  "));
    ShowErrorBox(QStringLiteral("Cannot open file /tmp/x.zst"));
    EXPECT_FALSE(ShowQuestion(QStringLiteral("Πρώτη;"), QStringLiteral("Ναι"), QStringLiteral("Όχι")));
    // The question before this one was answered no with nothing set, so the yes that follows can
    // only come from this call.
    TMessageBox::setNextAnswer(true);
    EXPECT_TRUE(ShowQuestion(QStringLiteral("Δεύτερη;"), QStringLiteral("Ναι"), QStringLiteral("Όχι")));
    // The answer is taken once.
    EXPECT_FALSE(ShowQuestion(QStringLiteral("Τρίτη;"), QStringLiteral("Ναι"), QStringLiteral("Όχι")));

    const QList<TMessageBox::Shown> shown = TMessageBox::takeShown();
    // Recorded buttons keep the order of ShowQuestion's arguments, yes before no, unlike the
    // sorted list ButtonTexts returns.
    const QStringList ok{QStringLiteral("OK")}, yesNo{QStringLiteral("Ναι"), QStringLiteral("Όχι")};
    // A message keeps its leading and trailing blanks, while the error text, ending in "t", gains
    // a full stop. In a question both the default and the escape button are the no button, so
    // neither Return nor Escape can agree to anything by accident.
    const struct {
        QMessageBox::Icon icon;
        QString text;
        QStringList buttons;
        QString defaultButton, escapeButton;
    } expected[] = {
        {QMessageBox::NoIcon, QStringLiteral(" Τα μπλε block ενεργοποιήθηκαν  "), ok, "OK", "OK"},
        {QMessageBox::Critical, QStringLiteral("Cannot open file /tmp/x.zst."), ok, "OK", "OK"},
        {QMessageBox::Question, QStringLiteral("Πρώτη;"), yesNo, "Όχι", "Όχι"},
        {QMessageBox::Question, QStringLiteral("Δεύτερη;"), yesNo, "Όχι", "Όχι"},
        {QMessageBox::Question, QStringLiteral("Τρίτη;"), yesNo, "Όχι", "Όχι"},
    };
    // Stops the test on a different count, since the loop indexes both lists with the same i.
    ASSERT_EQ(shown.size(), std::size(expected));
    for (qsizetype i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].title, Title);
        EXPECT_EQ(shown[i].icon, expected[i].icon);
        EXPECT_EQ(shown[i].text, expected[i].text);
        EXPECT_EQ(shown[i].buttons, expected[i].buttons);
        EXPECT_EQ(shown[i].defaultButton, expected[i].defaultButton);
        EXPECT_EQ(shown[i].escapeButton, expected[i].escapeButton);
    }
    // The first takeShown emptied the record, so each box is reported once.
    EXPECT_TRUE(TMessageBox::takeShown().isEmpty());
}

// Without an answer given, the test hooks answer as Return does, with the box's
// own default button: whatever the caller names its buttons.
TEST_F(MessageBoxesTest, TheSeamAnswersWithTheDefaultButtonWhenToldNothing)
{
    TMessageBox::setRecording(true);
    EXPECT_FALSE(ShowQuestion(QStringLiteral("Α;"), QStringLiteral("Γράψε"), QStringLiteral("Άφησε")));
    const auto shown = TMessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].buttons, (QStringList{QStringLiteral("Γράψε"), QStringLiteral("Άφησε")}));
    EXPECT_EQ(shown[0].defaultButton, QStringLiteral("Άφησε"));
}

TEST_F(MessageBoxesTest, RealMessageAndErrorBoxes)
{
    // text goes in and shown is what the label must hold: the same for a message, with a full stop
    // for these errors. The texts with tags and "&" must come out character for character.
    // closeKey varies so that Return, Enter and Escape are each seen to close a box with a single
    // button.
    const struct {
        void (*show)(const QString&);
        QString text;
        QMessageBox::Icon icon;
        QString shown;
        Qt::Key closeKey;
    } cases[] = {
        {ShowMessage, QStringLiteral("Τα κίτρινα block ενεργοποιήθηκαν  "), QMessageBox::NoIcon,
         QStringLiteral("Τα κίτρινα block ενεργοποιήθηκαν  "), Qt::Key_Return},
        {ShowMessage, QStringLiteral("/tmp/<b>x</b> & y.zst"), QMessageBox::NoIcon,
         QStringLiteral("/tmp/<b>x</b> & y.zst"), Qt::Key_Escape},
        {ShowErrorBox, QStringLiteral("Cannot open file /tmp/<b>x</b>.zst"), QMessageBox::Critical,
         QStringLiteral("Cannot open file /tmp/<b>x</b>.zst."), Qt::Key_Escape},
        {ShowErrorBox, QStringLiteral("Disk <full>"), QMessageBox::Critical, QStringLiteral("Disk <full>."),
         Qt::Key_Enter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Stays false if the call returns without a box having run the callback; otherwise none of
        // the checks inside would run and nobody would notice.
        bool checked = false;
        // The callback refers to locals of this loop, which is sound because it runs inside c.show
        // below, while they are still alive.
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), Title);
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_TRUE(box->isModal());
            QLabel* label = TextLabel(box);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), c.shown);
            // With Qt's default, AutoText, a text such as "<b>x</b>" could be taken for rich text
            // and lose its tags.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_EQ(ButtonTexts(box), QStringList{QStringLiteral("OK")});
            EXPECT_TRUE(box->findChild<QDialogButtonBox*>()->buttons().first()->icon().isNull());
            ExpectCentred(box);
            checked = true;
            // Sent to the window rather than to a button, so Qt itself decides which button the
            // key reaches. It comes last because it closes the box.
            QTest::keyClick(box->windowHandle(), c.closeKey);
        });
        c.show(c.text);
        EXPECT_TRUE(checked);
        // A box left open would be the active modal widget that the next case's callback picks up.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(MessageBoxesTest, RealQuestionBoxAnswersNoUnlessYesIsClicked)
{
    const QString text = QStringLiteral("Να γραφτεί το <b>x</b>;");
    const struct {
        const char* how;
        bool answer;
    } ways[] = {{"return", false}, {"escape", false}, {"click yes", true}, {"click no", false}};
    for (const auto& way : ways) {
        // A std::string, so that the comparisons below compare characters and not pointers.
        const std::string how = way.how;
        SCOPED_TRACE(how);
        bool checked = false;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), Title);
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            EXPECT_EQ(TextLabel(box)->text(), text);
            EXPECT_EQ(TextLabel(box)->textFormat(), Qt::PlainText);
            EXPECT_EQ(ButtonTexts(box), (QStringList{QStringLiteral("Όχι"), QStringLiteral("Ναι")}));  // sorted
            ASSERT_NE(box->defaultButton(), nullptr);
            EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Όχι"));
            ExpectCentred(box);
            checked = true;
            QAbstractButton* yes = nullptr;
            QAbstractButton* no = nullptr;
            // Buttons are told apart by caption, not position. Whatever is not "Ναι" counts as no,
            // which holds because the captions were checked above to be exactly these two.
            for (QAbstractButton* button : box->buttons())
                (button->text() == QStringLiteral("Ναι") ? yes : no) = button;
            if (how == "return")
                QTest::keyClick(box->windowHandle(), Qt::Key_Return);
            else if (how == "escape")
                QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
            else
                QTest::mouseClick(how == "click yes" ? yes : no, Qt::LeftButton);
        });
        EXPECT_EQ(ShowQuestion(text, QStringLiteral("Ναι"), QStringLiteral("Όχι")), way.answer);
        EXPECT_TRUE(checked);
    }
}

// Whatever its text, a box leaves room for its whole caption in a window
// manager's bold title font beside the window icon and the close box, and
// offers a close button but none to minimise or maximise it.
TEST_F(MessageBoxesTest, EveryBoxHasRoomForItsCaptionAndOnlyACloseButton)
{
    // Replaces the fixture's title, because the width expected below is worked out for this word.
    // The next test's SetUp sets its own title again.
    TApplication::setTitle(QStringLiteral("Kestrove"));
    for (const auto& box : NarrowestBoxes) {
        SCOPED_TRACE(box.kind);
        bool checked = false;
        OnNextModal([&](QWidget* modal) {
            const Qt::WindowFlags flags = modal->windowFlags();
            EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
            EXPECT_TRUE(flags & Qt::WindowTitleHint);
            EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
            EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
            EXPECT_FALSE(flags & Qt::WindowFullscreenButtonHint);
            // "Kestrove" in DejaVu Sans Bold, a quarter wider, and three
            // title-bar heights.
            EXPECT_GE(modal->width(), 142) << "width " << modal->width();
            ExpectCentred(qobject_cast<QMessageBox*>(modal));
            checked = true;
            // Escape closes all three kinds: it presses OK in the first two and no in the
            // question, whose answer is ignored here.
            QTest::keyClick(modal->windowHandle(), Qt::Key_Escape);
        });
        box.show();
        EXPECT_TRUE(checked);
    }
}
