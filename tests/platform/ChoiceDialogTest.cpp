// The list to choose one item from, shown for real and through the test
// hooks.
#include "platform/ChoiceDialog.h"
#include "platform/Application.h"
#include "tests/platform/PlatformTest.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Runs ShowChoice in two ways: as a real modal dialog worked by keys and clicks, and through
// static hooks that answer in its place and record what would have been shown. For a real dialog
// the test hands a callback to OnNextModal first, because ShowChoice returns only once the dialog
// is answered, so the answer has to come from inside that call. The result is the chosen row,
// counted from 0, or nullopt for a cancel. The hook state is static and outlives a dialog, so it
// is reset before and after each test.
class ChoiceDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TChoiceDialog::resetTestHooks();
        TApplication::setTitle(QStringLiteral("Τίτλος"));
    }
    void TearDown() override { TChoiceDialog::resetTestHooks(); }

    // The last item looks like markup and has to reach the list unchanged, neither escaped nor
    // stripped.
    const QStringList items{"Πρώτο", "Δεύτερο", "Τρίτο <b>"};
};

template <class T> T* Child(QWidget* dialog, const char* name)
{
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function returning
    // void; a missing child is reported by its name.
    T* child = dialog->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Shown for real: the caption, the text, the items as given (as plain
// text), the preselected one; the keys a list answers to.
TEST_F(ChoiceDialogTest, ShowsTheListAndAnswersTheKeys)
{
    const struct {
        const char* what;
        QList<int> keys;
        // Row 1 is preselected in each case, so Down gives 2, and the second Up stays at 0 because
        // the list does not wrap.
        std::optional<int> answer;
    } cases[] = {
        {"Return takes the preselected", {Qt::Key_Return}, 1},
        {"Down, then Return", {Qt::Key_Down, Qt::Key_Return}, 2},
        {"Up twice stops at the first", {Qt::Key_Up, Qt::Key_Up, Qt::Key_Return}, 0},
        {"Escape cancels", {Qt::Key_Down, Qt::Key_Escape}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OnNextModal([&](QWidget* modal) {
            EXPECT_EQ(modal->windowTitle(), QStringLiteral("Τίτλος"));
            auto* label = Child<QLabel>(modal, "lblChoice");
            EXPECT_EQ(label->text(), QStringLiteral("Ποιο;"));
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            auto* list = Child<QListWidget>(modal, "lstChoice");
            // Fatal, because item(i) is null for a row that does not exist.
            ASSERT_EQ(list->count(), 3);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(list->item(i)->text(), items[i]);
            EXPECT_EQ(list->currentRow(), 1);
            EXPECT_EQ(Child<QPushButton>(modal, "cmdChoiceAccept")->text(), QStringLiteral("Άνοιγμα"));
            EXPECT_EQ(Child<QPushButton>(modal, "cmdChoiceCancel")->text(), QStringLiteral("Άκυρο"));
            EXPECT_FALSE(modal->windowFlags() & Qt::WindowMaximizeButtonHint);
            for (const int key : c.keys)
                QTest::keyClick(list, static_cast<Qt::Key>(key));
        });
        EXPECT_EQ(ShowChoice(QStringLiteral("Ποιο;"), items, 1, QStringLiteral("Άνοιγμα"), QStringLiteral("Άκυρο")),
                  c.answer);
    }
}

TEST_F(ChoiceDialogTest, TheButtonsAnswerAndNothingChosenCannotBeAccepted)
{
    for (const bool accept : {true, false}) {
        OnNextModal([accept](QWidget* modal) {
            QTest::mouseClick(Child<QPushButton>(modal, accept ? "cmdChoiceAccept" : "cmdChoiceCancel"),
                              Qt::LeftButton);
        });
        EXPECT_EQ(ShowChoice(QStringLiteral("Ποιο;"), items, 2, QStringLiteral("Ναι"), QStringLiteral("Όχι")),
                  accept ? std::optional<int>(2) : std::nullopt);
    }
    // Built directly and never shown, so the button's state can be read without a modal loop; -1
    // preselects nothing.
    TChoiceDialog none(QStringLiteral("Ποιο;"), items, -1, QStringLiteral("Ναι"), QStringLiteral("Όχι"));
    EXPECT_FALSE(Child<QPushButton>(&none, "cmdChoiceAccept")->isEnabled());
    // Choosing a row from code is enough to enable the button, with no click or key.
    none.findChild<QListWidget*>()->setCurrentRow(0);
    EXPECT_TRUE(Child<QPushButton>(&none, "cmdChoiceAccept")->isEnabled());
}

// The hooks: what would have been shown is recorded; a pending answer
// answers once, then recording answers as Return does.
TEST_F(ChoiceDialogTest, TestHooksRecordAndAnswer)
{
    TChoiceDialog::setRecording(true);
    TChoiceDialog::setNextChoice(0);
    EXPECT_EQ(ShowChoice(QStringLiteral("Ποιο;"), items, 2, QStringLiteral("Ναι"), QStringLiteral("Όχι")), 0);
    TChoiceDialog::setNextCancel();
    EXPECT_EQ(ShowChoice(QStringLiteral("Ποιο;"), items, 2, QStringLiteral("Ναι"), QStringLiteral("Όχι")),
              std::nullopt);
    // Both pending answers are used up by now, so this 1 is the preselected row.
    EXPECT_EQ(ShowChoice(QStringLiteral("Άλλο;"), items, 1, QStringLiteral("Ναι"), QStringLiteral("Όχι")), 1);
    const QList<TChoiceDialog::Shown> shown = TChoiceDialog::takeShown();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].title, QStringLiteral("Τίτλος"));
    EXPECT_EQ(shown[0].text, QStringLiteral("Ποιο;"));
    EXPECT_EQ(shown[0].items, items);
    // The row preselected by the caller is recorded (2), not the answer given (0).
    EXPECT_EQ(shown[0].current, 2);
    EXPECT_EQ(shown[0].buttons, (QStringList{"Ναι", "Όχι"}));
    EXPECT_EQ(shown[2].text, QStringLiteral("Άλλο;"));
    EXPECT_EQ(shown[2].current, 1);
    EXPECT_TRUE(TChoiceDialog::takeShown().isEmpty());
}

}  // namespace
