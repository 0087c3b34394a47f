// Running a command: what it throws is shown in the error box, nothing
// escapes, and the window stays usable.
#include "platform/Command.h"
#include "platform/Form.h"
#include "platform/MessageBoxes.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Checks that RunCommand, and connectCommand for a signal, stop an exception at the edge of the
// command and turn it into a message box. Recording is on for each test, so the boxes are
// collected for takeShown instead of waiting for a user. That state is static, hence the reset
// before and after.
class CommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TMessageBox::resetTestHooks();
        TMessageBox::setRecording(true);
    }
    void TearDown() override { TMessageBox::resetTestHooks(); }
};

}  // namespace

TEST_F(CommandTest, ShowsWhatFailedAndKeepsWhatWasDone)
{
    int done = 0;
    RunCommand([&] {
        ++done;
        throw std::runtime_error("Cannot open file Σ.zst");
        // Not reached: done is 1 after this command and 2 after the third.
        ++done;
    });
    // An int carries no what() text, hence the general message.
    RunCommand([&] { throw 42; });
    RunCommand([&] { ++done; });
    EXPECT_EQ(done, 2);
    const QList<TMessageBox::Shown> shown = TMessageBox::takeShown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(shown[0].text, QStringLiteral("Cannot open file Σ.zst."));
    EXPECT_EQ(shown[1].text, QStringLiteral("Unknown error."));
}

TEST_F(CommandTest, AFailingCommandLeavesTheWindowUsable)
{
    struct Window : TForm {
        QPushButton* button = new QPushButton(clientArea());
        int runs = 0;
        void buttonClick()
        {
            ++runs;
            // Only the first run throws, so a second run proves the connection survived.
            if (runs == 1)
                throw std::runtime_error("first run fails");
        }
    } window;
    window.button->setGeometry(0, 0, 50, 20);
    connectCommand(window.button, &QPushButton::clicked, &window, &Window::buttonClick);
    window.show();
    QTest::mouseClick(window.button, Qt::LeftButton);
    QTest::mouseClick(window.button, Qt::LeftButton);
    EXPECT_EQ(window.runs, 2);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(TMessageBox::takeShown().size(), 1);
}
