// The hyperlink label: its colours and handing its link to the desktop.
#include "platform/WebLabel.h"
#include "platform/MessageBoxes.h"
#include "tests/platform/PlatformTest.h"
#include "tests/support/LinkCatcher.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <gtest/gtest.h>

namespace {

class WebLabelTest : public ActiveWindow {
protected:
    void SetUp() override
    {
        ActiveWindow::SetUp();
        label = new TWebLabel(&window);
        label->setGeometry(10, 10, 184, 26);
        label->setText(QStringLiteral("example.org"));
        label->setLink(QUrl(QStringLiteral("https://example.org/kestrove")));
        TMessageBox::resetTestHooks();
        TMessageBox::setRecording(true);
        activate();
    }
    void TearDown() override { TMessageBox::resetTestHooks(); }

    QColor colour() const { return label->palette().color(QPalette::WindowText); }

    TWebLabel* label = nullptr;
    LinkCatcher catcher{QStringLiteral("https")};
};

}  // namespace

TEST_F(WebLabelTest, ColoursFollowThePointerAndTheLinkOpensOnRelease)
{
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(colour(), QColor(0, 0, 255));
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), label->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(label, &enter);
    EXPECT_EQ(colour(), QColor(0, 0, 128));
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(colour(), QColor(255, 0, 0));
    EXPECT_TRUE(catcher.opened.isEmpty()) << "the link opens on release, not on press";
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(colour(), QColor(0, 0, 128));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/kestrove"))});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    EXPECT_EQ(colour(), QColor(0, 0, 255));

    // A right click opens nothing.
    QTest::mouseClick(label, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(colour(), QColor(0, 0, 255));
}

TEST_F(WebLabelTest, ALinkTheDesktopCannotOpenShowsNothing)
{
    // The offscreen platform has no desktop to open links with (elsewhere it
    // would start a real program).
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "opens links for real on " << QGuiApplication::platformName().toStdString();
    label->setLink(QUrl(QStringLiteral("kestrove-nowhere:link")));
    // The same link, caught, proves that the click hands it over at all.
    {
        LinkCatcher nowhere{QStringLiteral("kestrove-nowhere")};
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(nowhere.opened, QList<QUrl>{QUrl(QStringLiteral("kestrove-nowhere:link"))});
    }
    // Without a handler for it, the desktop cannot open it: nothing shows.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(TMessageBox::takeShown().isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(colour(), QColor(0, 0, 255));
}
