// The flat list: an editable text part that completes nothing, choosing by
// index, the items' height and the border.
#include "platform/FlatComboBox.h"
#include "tests/platform/PlatformTest.h"
#include "tests/support/GuiTest.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

class FlatComboBoxTest : public ActiveWindow {
protected:
    void SetUp() override
    {
        ActiveWindow::SetUp();
        combo = new TFlatComboBox(&window);
        combo->setGeometry(10, 10, 169, 21);
        combo->addItems({QStringLiteral("Τίποτα"), QStringLiteral("Κίτρινος Yoshi"), QStringLiteral("Μπλε Yoshi")});
        activate();
    }

    TFlatComboBox* combo = nullptr;
};

}  // namespace

TEST_F(FlatComboBoxTest, ChoosingByIndexReplacesTheText)
{
    EXPECT_TRUE(combo->isEditable());
    const struct {
        int index;
        int expectedIndex;
        const char* expectedText;
    } choices[] = {{2, 2, "Μπλε Yoshi"}, {0, 0, "Τίποτα"}, {3, -1, ""},
                   {-1, -1, ""},         {255, -1, ""},    {1, 1, "Κίτρινος Yoshi"}};
    for (const auto& c : choices) {
        combo->setItemIndex(c.index);
        EXPECT_EQ(combo->itemIndex(), c.expectedIndex) << c.index;
        EXPECT_EQ(combo->currentText(), QString::fromUtf8(c.expectedText)) << c.index;
    }
}

TEST_F(FlatComboBoxTest, TypingCompletesNothingAndChoosesNothing)
{
    // No completer, neither Qt's own nor one left from the box's making.
    EXPECT_EQ(combo->completer(), nullptr);
    EXPECT_EQ(combo->lineEdit()->completer(), nullptr);

    // The start of an item's text stays as typed.
    combo->setFocus();
    combo->setItemIndex(-1);
    TypeText(combo->lineEdit(), QStringLiteral("Μπ"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Μπ"));
    EXPECT_EQ(combo->lineEdit()->selectedText(), QString());
    EXPECT_EQ(combo->itemIndex(), -1);

    // Typing, even an item's exact text, leaves no item chosen, also after leaving the box.
    combo->lineEdit()->selectAll();
    TypeText(combo->lineEdit(), QStringLiteral("Μπλε Yoshi"));
    EXPECT_EQ(combo->itemIndex(), -1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Μπλε Yoshi"));
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(combo->itemIndex(), -1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Μπλε Yoshi"));

    // Typing into a chosen item's text unchooses it; choosing again replaces the typed text.
    combo->setFocus();
    combo->setItemIndex(0);
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("x"));
    EXPECT_EQ(combo->itemIndex(), -1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Τίποτα") + u'x');
    combo->setItemIndex(1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Κίτρινος Yoshi"));
}

TEST_F(FlatComboBoxTest, ItemsAreAsHighAsTold)
{
    combo->showPopup();
    const int natural = combo->view()->sizeHintForRow(0);
    combo->hidePopup();
    ASSERT_NE(natural, 13);

    combo->setItemHeight(13);
    combo->showPopup();
    EXPECT_EQ(combo->view()->sizeHintForRow(0), 13);
    combo->hidePopup();
}

TEST_F(FlatComboBoxTest, TheListShowsEightItemsAtMostAndScrollsTheRest)
{
    // The list is made when first opened, yet behaves as a drop-down list:
    // below the box, at most eight rows, a scroll bar for the rest.
    const struct {
        int items;
        bool scrollBar;
    } cases[] = {{3, false}, {8, false}, {9, true}, {12, true}};
    for (const auto& c : cases) {
        TFlatComboBox box(&window);
        box.setGeometry(10, 40, 169, 21);
        box.setItemHeight(13);
        for (int i = 0; i < c.items; ++i)
            box.addItem(QStringLiteral("Στοιχείο %1").arg(i));
        box.show();
        box.showPopup();
        QAbstractItemView* list = box.view();
        ASSERT_TRUE(list->isVisible()) << c.items;
        EXPECT_EQ(list->verticalScrollBar()->isVisible(), c.scrollBar) << c.items;
        EXPECT_EQ(list->viewport()->height() / 13, c.items < 8 ? c.items : 8) << c.items;
        // Its frame starts on the box's bottom border, not over the box.
        EXPECT_EQ(list->window()->geometry().top(), box.mapToGlobal(QPoint(0, box.height() - 1)).y()) << c.items;
        box.hidePopup();
    }
}

TEST_F(FlatComboBoxTest, BorderInItsColourOrThePalettesMid)
{
    QPalette palette = combo->palette();
    palette.setColor(QPalette::Mid, QColor(1, 2, 3));
    combo->setPalette(palette);
    const auto corner = [&] { return combo->grab().toImage().pixel(0, 0); };
    EXPECT_EQ(corner(), qRgb(1, 2, 3));
    combo->setColorBorder(QColor(160, 150, 131));
    EXPECT_EQ(corner(), qRgb(160, 150, 131));
}
