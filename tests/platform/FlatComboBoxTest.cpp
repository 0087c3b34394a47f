// The flat list: an editable text part that completes nothing, choosing by
// index, the items' height and the border.
#include "platform/FlatComboBox.h"
#include "tests/platform/PlatformTest.h"
#include "tests/support/GuiTest.h"

#include <QAbstractItemView>
#include <QLineEdit>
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
    } choices[] = {{2, 2, "Μπλε Yoshi"}, {0, 0, "Τίποτα"}, {3, -1, ""}, {-1, -1, ""}, {255, -1, ""}, {1, 1, "Κίτρινος Yoshi"}};
    for (const auto& c : choices) {
        combo->setItemIndex(c.index);
        EXPECT_EQ(combo->itemIndex(), c.expectedIndex) << c.index;
        EXPECT_EQ(combo->currentText(), QString::fromUtf8(c.expectedText)) << c.index;
    }
}

TEST_F(FlatComboBoxTest, TypingCompletesNothingAndChoosesNothing)
{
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
