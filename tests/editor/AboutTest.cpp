// The About window, alone and as the editor's About command shows it.
#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "editor/About.h"
#include "editor/EditorWindow.h"
#include "platform/Application.h"
#include "platform/GradientCaption.h"
#include "platform/MessageBoxes.h"
#include "platform/WebLabel.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/LinkCatcher.h"

namespace {

// Adds an About window to the editor fixture. It is handed to the editor, so that the window the
// About command shows is the one the tests look into.
class AboutWindowTest : public EditorFixture {
protected:
    // The base comes first, as it provides the editor that is given the window.
    void SetUp() override
    {
        EditorFixture::SetUp();
        about = std::make_unique<TfrmAbout>();
        editor->setAboutForm(about.get());
    }
    void TearDown() override
    {
        about.reset();
        EditorFixture::TearDown();
    }

    // Searches the About window by object name; controls of the editor, such as cmdAbout, are
    // reached through control instead.
    template <class T = QWidget> T* aboutControl(const char* name) { return FindControl<T>(about.get(), name); }

    // Clicks the editor's About command; `whileShown` runs once the About
    // window is up and must end its modal showing.
    void showAbout(const std::function<void()>& whileShown)
    {
        bool ran = false;
        // Queued before the click because the click does not return while the window is shown
        // modally: the timer fires from inside that showing. With the window as context, the call
        // is dropped if the window is destroyed first.
        QTimer::singleShot(0, about.get(), [&] {
            ran = true;
            EXPECT_TRUE(about->isVisible());
            EXPECT_TRUE(about->isModal() || about->windowModality() != Qt::NonModal);
            whileShown();
            // A callback that forgot to close the window, or left early through a failed ASSERT,
            // is reported here, and the window is hidden so that the modal showing can end.
            if (about->isVisible()) {
                ADD_FAILURE() << "the About window is still shown";
                about->hide();
            }
        });
        QTest::mouseClick(control<QPushButton>("cmdAbout"), Qt::LeftButton);
        // Fails when the click returned without the callback having run, in which case none of its
        // checks were made.
        EXPECT_TRUE(ran);
        EXPECT_FALSE(about->isVisible());
    }

    std::unique_ptr<TfrmAbout> about;
};

TEST_F(AboutWindowTest, ShowsTheTitleAndTheCredits)
{
    EXPECT_EQ(aboutControl<QLabel>("lblName")->text(), QStringLiteral("Kestrove"));
    const QStringList lines = aboutControl<QLabel>("Label1")->text().split(QLatin1Char('\n'));
    EXPECT_EQ(lines,
              (QStringList{"Επεξεργαστής αποθηκευμένων παιχνιδιών", "του Super Mario World για το SNES.",
                           "Υποστηρίζει αρχεία των ZSNES, Snes9x, RetroArch, Mednafen, bsnes, higan, ares και Mesen.",
                           "", "Προγραμματιστής: the Kestrove team.", "https://example.org/kestrove/", "",
                           "Ελληνική μετάφραση: the Kestrove team"}));
    auto* link = aboutControl<TWebLabel>("WebLabel1");
    // The text shown leaves out the scheme and the final slash; only link() holds the whole
    // address.
    EXPECT_EQ(link->toolTip(), link->text());
    EXPECT_EQ(link->text(), QStringLiteral("example.org/kestrove"));
    EXPECT_EQ(link->link(), QUrl(QStringLiteral("https://example.org/kestrove/")));
    EXPECT_EQ(aboutControl<QLabel>("lblVersion")->text(), QStringLiteral("Έκδοση 1.0.0.0"));
    auto* caption = aboutControl<TRxGradientCaption>("RxGradientCaption1");
    EXPECT_EQ(caption->caption(), QStringLiteral("Πληροφορίες"));
    EXPECT_EQ(caption->startColor(), QColor(255, 0, 0));
    EXPECT_FALSE(aboutControl<QLabel>("Image1")->pixmap().isNull());
    EXPECT_EQ(aboutControl<QLabel>("Image1")->size(), QSize(32, 32));
}

TEST_F(AboutWindowTest, NameIsTheTitleAtCreation)
{
    // The title belongs to the whole application. The window made in SetUp keeps the name it was
    // built with, and only one constructed after the change takes the new title.
    TApplication::setTitle(QStringLiteral("Άλλος τίτλος"));
    EXPECT_EQ(aboutControl<QLabel>("lblName")->text(), QStringLiteral("Kestrove"));
    TfrmAbout later;
    // Searched directly, as aboutControl looks only in the fixture's window.
    EXPECT_EQ(later.findChild<QLabel*>(QStringLiteral("lblName"))->text(), QStringLiteral("Άλλος τίτλος"));
}

TEST_F(AboutWindowTest, LayoutFollowsTheFormDescription)
{
    // 216 x 250 as described, widened to the right for the About text's
    // longest line in the stand-in face (DejaVu Sans Condensed, 463 pixels)
    // with 8 pixels on either side; the icon and the button stay centred.
    EXPECT_EQ(aboutControl("clientArea")->size(), QSize(479, 250));
    // Equal minimum and maximum sizes mean that the window cannot be resized.
    EXPECT_EQ(about->minimumSize(), about->maximumSize());
    EXPECT_EQ(aboutControl("Image1")->pos(), QPoint(219, 8));
    EXPECT_EQ(aboutControl("lblName")->pos(), QPoint(8, 56));
    EXPECT_EQ(aboutControl("Label1")->pos(), QPoint(8, 80));
    EXPECT_EQ(aboutControl("WebLabel1")->geometry(), QRect(-38, 184, 184, 26));
    // Centred: (479 - 153) / 2 = 163.
    EXPECT_EQ(aboutControl("Button1")->geometry(), QRect(163, 207, 153, 33));
    // The About text fits above the link and inside the window.
    const QLabel* text = aboutControl<QLabel>("Label1");
    // Measured again with the label's own font, so the fit is checked apart from the fixed numbers
    // above: a widest line of 463 gives 8 + 463 + 8 = 479, which just fits.
    int widest = 0;
    for (const QString& line : text->text().split(u'\n'))
        widest = std::max(widest, text->fontMetrics().horizontalAdvance(line));
    EXPECT_LE(8 + widest + 8, aboutControl("clientArea")->width());
    // 184 is the top of WebLabel1, as checked above.
    EXPECT_LE(aboutControl("Label1")->geometry().bottom(), 184);
    // Room for all eight lines of the text, the blank ones included.
    EXPECT_GE(aboutControl<QLabel>("Label1")->height(), aboutControl<QLabel>("Label1")->fontMetrics().height() * 8);
}

TEST_F(AboutWindowTest, OkAndTheCloseBoxBothEndTheShowingAndTheSameWindowComesBack)
{
    auto* ok = aboutControl<QPushButton>("Button1");
    // Qt reports a focus widget only while one of the application's windows is active, hence the
    // wait before the focus is checked.
    showAbout([&] {
        EXPECT_TRUE(QTest::qWaitForWindowActive(about.get()));
        EXPECT_EQ(QApplication::focusWidget(), ok) << "OK is the first tab stop";
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(about->modalResult(), TfrmAbout::mrOk);

    // Follows a showing that ended with mrOk, so the 0 expected afterwards also shows that the
    // earlier result does not linger.
    showAbout([&] {
        auto* closeBox = aboutControl<QAbstractButton>("CloseBox");
        // An ASSERT in here leaves only the lambda; showAbout then hides the window and the test
        // goes on.
        ASSERT_NE(closeBox, nullptr);
        ASSERT_TRUE(closeBox->isVisible());
        QTest::mouseClick(closeBox, Qt::LeftButton);
    });
    EXPECT_EQ(about->modalResult(), 0);

    // The key goes to whatever has the focus, so the mrOk below shows that OK has it again when
    // the same window is shown another time.
    showAbout([&] {
        EXPECT_TRUE(QTest::qWaitForWindowActive(about.get()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    });
    EXPECT_EQ(aboutControl<QLabel>("lblName")->text(), QStringLiteral("Kestrove"));
    EXPECT_EQ(about->modalResult(), TfrmAbout::mrOk);
    // The editor is untouched and still usable.
    EXPECT_TRUE(editor->isVisible());
    // No message box may have come up during the three showings.
    EXPECT_TRUE(TMessageBox::takeShown().isEmpty());
}

// Placed at the centre of the editor every time it is shown, also after the
// editor was moved.
TEST_F(AboutWindowTest, ShownCentredOnTheEditorEachTime)
{
    const QPoint first = editor->pos();
    // The places are offsets from where the editor started, to both sides and both up and down, so
    // a centre kept from an earlier showing would not match.
    for (const QPoint editorAt : {first, first + QPoint(-80, 150), first + QPoint(60, -40)}) {
        editor->move(editorAt);
        // If the move did not take effect, the centre below would belong to another place, so the
        // test stops here.
        ASSERT_EQ(editor->pos(), editorAt);
        // Taken before the window opens, and with the frame included on both sides of the
        // comparison.
        const QPoint centre = editor->frameGeometry().center();
        showAbout([&] {
            EXPECT_EQ(about->frameGeometry().center(), centre) << "editor at " << editorAt.x() << "," << editorAt.y();
            QTest::mouseClick(aboutControl<QPushButton>("Button1"), Qt::LeftButton);
        });
    }
}

TEST_F(AboutWindowTest, WebLabelHandsItsLinkToTheDesktopOnRelease)
{
    auto* link = aboutControl<TWebLabel>("WebLabel1");
    // The scheme is read from the link itself, so that the catcher receives exactly the kind of
    // address the label opens.
    const QString scheme = link->link().scheme();
    LinkCatcher catcher(scheme);
    showAbout([&] {
        // Press and release are sent separately, at the same point, so that the state between them
        // can be checked.
        const QPoint onText = link->rect().center();
        QTest::mousePress(link, Qt::LeftButton, {}, onText);
        EXPECT_TRUE(catcher.opened.isEmpty()) << "the link opens on release, not on press";
        QTest::mouseRelease(link, Qt::LeftButton, {}, onText);
        // Comparing with a list of one also shows that the link was opened only once.
        EXPECT_EQ(catcher.opened, QList<QUrl>{link->link()});
        // Following the link does not end the showing, so the window is closed here, as showAbout
        // requires.
        about->close();
    });
}

}  // namespace
