// The flat edit: the typing limit on every way text comes in, one line per
// paste, and its border.
#include "platform/FlatEdit.h"
#include "tests/platform/PlatformTest.h"
#include "tests/support/GuiTest.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Brings text into the edit the way a user does.
using Insert = std::function<void(TFlatEdit*, const QString&)>;

void PasteWithKeys(TFlatEdit* edit, const QString& text, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(edit, key, modifiers);
}

void PasteFromContextMenu(TFlatEdit* edit, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(edit, &event);
    QMenu* menu = nullptr;
    for (QMenu* candidate : edit->findChildren<QMenu*>())
        if (candidate->isVisible())
            menu = candidate;
    ASSERT_NE(menu, nullptr);
    QAction* paste = nullptr;
    for (QAction* action : menu->actions())
        if (action->text().startsWith(QStringLiteral("&Paste")))
            paste = action;
    ASSERT_NE(paste, nullptr);
    ASSERT_TRUE(paste->isEnabled());
    paste->trigger();
    menu->close();
}

void Drop(TFlatEdit* edit, const QString& text)
{
    QMimeData data;
    data.setText(text);
    const QPointF end(edit->width() - 4, edit->height() / 2);  // after the text
    QDragEnterEvent enter(end.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    QDropEvent drop(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &drop);
}

// Commits text in place of the replaced characters before the cursor.
void CommitFromInputMethod(TFlatEdit* edit, const QString& text, int replaced = 0)
{
    QInputMethodEvent event;
    event.setCommitString(text, -replaced, replaced);
    QApplication::sendEvent(edit, &event);
}

void PasteWithMiddleButton(TFlatEdit* edit, const QString& text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    QTest::mouseClick(edit, Qt::MiddleButton, {}, QPoint(edit->width() - 4, edit->height() / 2));
}

const struct {
    const char* way;
    Insert insert;
} ways[] = {
    {"Ctrl+V", [](TFlatEdit* e, const QString& t) { PasteWithKeys(e, t, Qt::Key_V, Qt::ControlModifier); }},
    {"Shift+Insert", [](TFlatEdit* e, const QString& t) { PasteWithKeys(e, t, Qt::Key_Insert, Qt::ShiftModifier); }},
    {"context menu", PasteFromContextMenu},
    {"drop", Drop},
};

class FlatEditTest : public ActiveWindow {
protected:
    void SetUp() override
    {
        ActiveWindow::SetUp();
        edit = new TFlatEdit(&window);
        edit->setGeometry(10, 10, 169, 19);
        activate();
        edit->setFocus();
    }

    TFlatEdit* edit = nullptr;
};

}  // namespace

TEST_F(FlatEditTest, LimitsTypingButNotTheProgram)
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
        {3, "1123", false, "4", nullptr, "1123"},  // the program's longer text stays, typing adds nothing
        {2, "12", true, "9", nullptr, "9"},  // typing over a selection
        {3, "1", false, "", "56789", "156"},  // a paste is cut to what fits
        {3, "123", false, "", "4", "123"},
        {2, "12", true, "", "345", "34"},  // pasting over a selection
        {0, "", false, "12345", "678", "12345678"},  // no limit
    };
    for (const auto& c : cases) {
        edit->setTypingLimit(c.limit);
        edit->setText(QString::fromUtf8(c.start));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.start));
        if (c.selectAll)
            edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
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
    QTest::keyClicks(edit, QStringLiteral("9"));
    EXPECT_EQ(edit->text(), QStringLiteral("112"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QStringLiteral("98"));
    EXPECT_EQ(edit->text(), QStringLiteral("119"));
}

TEST_F(FlatEditTest, EveryWayOfBringingTextInKeepsToTheLimitAndToOneLine)
{
    const struct {
        int limit;
        const char* start;
        const char* brought;
        const char* expected;
    } cases[] = {
        {3, "1", "56789", "156"},  // cut to what fits
        {3, "123", "4", "123"},  // nothing fits
        {3, "", "12\n34", "12"},  // the first line only
        {3, "9", "\r\n34", "9"},  // an empty first line brings nothing
        {0, "", "12\r\n34", "12"},  // one line also without a limit
        {0, "1", "23456", "123456"},  // no limit
    };
    for (const auto& way : ways) {
        for (const auto& c : cases) {
            edit->setTypingLimit(c.limit);
            edit->setText(QString::fromUtf8(c.start));
            way.insert(edit, QString::fromUtf8(c.brought));
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.expected)) << way.way << ": " << c.start << " + " << c.brought;
        }
    }
}

TEST_F(FlatEditTest, InputMethodTextKeepsToTheLimit)
{
    const struct {
        int limit;
        const char* start;
        bool selectAll;
        int replaced;  // characters before the cursor the text replaces
        const char* committed;
        const char* expected;
    } cases[] = {
        {3, "1", false, 0, "ωψχφ", "1ωψ"},   {3, "123", false, 0, "ω", "123"},
        {2, "12", true, 0, "ωψχ", "ωψ"},  // in place of the selection
        {3, "12", false, 1, "ωψχ", "1ωψ"},  // in place of the "2" it corrects
        {0, "1", false, 0, "ωψχφ", "1ωψχφ"},
    };
    for (const auto& c : cases) {
        edit->setTypingLimit(c.limit);
        edit->setText(QString::fromUtf8(c.start));
        if (c.selectAll)
            edit->selectAll();
        CommitFromInputMethod(edit, QString::fromUtf8(c.committed), c.replaced);
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.expected)) << c.start << " + " << c.committed;
    }
}

// Only where the system keeps a selection (X11); the offscreen platform keeps
// none, so this also runs under Xvfb (see CMakeLists.txt).
TEST_F(FlatEditTest, MiddleButtonPastesTheSelectionWithinTheLimit)
{
    if (!QGuiApplication::clipboard()->supportsSelection())
        GTEST_SKIP() << "no selection on the " << QGuiApplication::platformName().toStdString() << " platform";
    const struct {
        int limit;
        const char* start;
        const char* selection;
        const char* expected;
    } cases[] = {
        {3, "1", "56789", "156"},
        {3, "123", "4", "123"},
        {3, "", "12\n34", "12"},
        {0, "1", "2\n3", "12"},
    };
    for (const auto& c : cases) {
        edit->setTypingLimit(c.limit);
        edit->setText(QString::fromUtf8(c.start));
        PasteWithMiddleButton(edit, QString::fromUtf8(c.selection));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.expected)) << c.start << " + " << c.selection;
    }
}

TEST_F(FlatEditTest, BorderInItsColourOrThePalettesMid)
{
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Mid, QColor(1, 2, 3));
    edit->setPalette(palette);
    const auto corners = [&] {
        const QImage image = edit->grab().toImage();
        return QList<QRgb>{image.pixel(0, 0), image.pixel(image.width() - 1, image.height() - 1)};
    };
    EXPECT_EQ(edit->colorBorder(), QColor(1, 2, 3));
    EXPECT_EQ(corners(), (QList<QRgb>{qRgb(1, 2, 3), qRgb(1, 2, 3)}));
    edit->setColorBorder(QColor(160, 150, 131));
    EXPECT_EQ(corners(), (QList<QRgb>{qRgb(160, 150, 131), qRgb(160, 150, 131)}));
}
