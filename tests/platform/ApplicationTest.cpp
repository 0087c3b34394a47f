// The application object: its title and the run that ends with the main form.
#include "platform/Application.h"
#include "platform/Form.h"

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>

TEST(Application, TitleIsEmptyUntilTheProgramSetsIt)
{
    // In a fresh process of this test, where nothing has set a title yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(TApplication::title().isEmpty() ? 0 : 1), ::testing::ExitedWithCode(0), "");

    TApplication::setTitle(QStringLiteral("Kestrove"));
    EXPECT_EQ(TApplication::title(), QStringLiteral("Kestrove"));
}

TEST(Application, RunEndsWhenTheMainFormClosesAndOnlyThen)
{
    TApplication application;
    TForm* main = application.createForm<TForm>();
    TForm* other = application.createForm<TForm>();
    EXPECT_EQ(application.mainForm(), main);
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(other->isVisible());

    QStringList seen;
    QTimer::singleShot(0, main, [&] {
        seen << (main->isVisible() ? "main shown" : "main hidden")
             << (other->isVisible() ? "other shown" : "other hidden");
        // Closing another form goes on running...
        other->show();
        other->close();
        QTimer::singleShot(0, main, [&] {
            seen << "still running";
            // ...closing the main form ends the run, also while another form is up.
            other->show();
            main->close();
        });
    });
    // A run that did not end would otherwise hang the test.
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    stuck.start(10000);

    EXPECT_EQ(application.run(), 0);
    EXPECT_EQ(seen, (QStringList{"main shown", "other hidden", "still running"}));
    EXPECT_FALSE(main->isVisible());
    other->hide();
}
