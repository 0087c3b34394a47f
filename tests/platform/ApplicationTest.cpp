// The application object, the command wrapper, the message and error boxes,
// the open-file dialog and the dialog seam.
#include "platform/Application.h"
#include "platform/Command.h"
#include "platform/DialogSeam.h"
#include "platform/Form.h"
#include "platform/MessageBoxes.h"
#include "platform/OpenDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class SeamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DialogSeam::reset();
        DialogSeam::setRecording(true);
    }
    void TearDown() override { DialogSeam::reset(); }
};

// Runs check on the next modal widget as soon as the event loop shows it.
template <class Check>
void onNextModal(Check check)
{
    QTimer::singleShot(0, qApp, [check] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        check(modal);
    });
}

}  // namespace

TEST(WithFullStop, AddsOneWhenTheLastCharacterComesAfterTheFullStop)
{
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
        EXPECT_EQ(WithFullStop(QString::fromUtf16(c.text)), QString::fromUtf16(c.shown)) << QString::fromUtf16(c.text).toStdString();
}

TEST_F(SeamTest, MessageAndErrorBoxesAreRecordedWithTitleIconAndExactText)
{
    TApplication::setTitle(QStringLiteral("Kestrove"));
    ShowMessage(QStringLiteral(" Τα μπλε block ενεργοποιήθηκαν  "));
    ShowErrorBox(QStringLiteral("Cannot open file /tmp/x.zst"));
    const QList<DialogSeam::ShownBox> shown = DialogSeam::takeShown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].title, QStringLiteral("Kestrove"));
    EXPECT_EQ(shown[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(shown[0].text, QStringLiteral(" Τα μπλε block ενεργοποιήθηκαν  "));
    EXPECT_EQ(shown[1].title, QStringLiteral("Kestrove"));
    EXPECT_EQ(shown[1].icon, QMessageBox::Critical);
    EXPECT_EQ(shown[1].text, QStringLiteral("Cannot open file /tmp/x.zst."));
    EXPECT_TRUE(DialogSeam::takeShown().isEmpty());
}

TEST(MessageBox, RealBoxKeepsBlanksHasOneOkButtonNoIconAndIsCentredOnTheScreen)
{
    DialogSeam::reset();
    TApplication::setTitle(QStringLiteral("Kestrove"));
    const QString text = QStringLiteral("Τα κίτρινα block ενεργοποιήθηκαν  ");
    bool checked = false;
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Kestrove"));
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_TRUE(box->isModal());
        bool textFound = false;
        for (QLabel* label : box->findChildren<QLabel*>())
            textFound |= label->text() == text;
        EXPECT_TRUE(textFound);
        const QList<QAbstractButton*> buttons = box->findChild<QDialogButtonBox*>()->buttons();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons[0]->text(), QStringLiteral("OK"));
        EXPECT_TRUE(buttons[0]->icon().isNull());
        const QPoint screenCentre = box->screen()->availableGeometry().center();
        EXPECT_LE((box->frameGeometry().center() - screenCentre).manhattanLength(), 4);
        checked = true;
        QTest::mouseClick(buttons[0], Qt::LeftButton);
    });
    ShowMessage(text);
    EXPECT_TRUE(checked);
}

TEST(ErrorBox, RealBoxHasTheCriticalIconAndTheFullStop)
{
    DialogSeam::reset();
    bool checked = false;
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), TApplication::title());
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->text(), QStringLiteral("Disk <full> & gone."));
        checked = true;
        QTest::keyClick(box, Qt::Key_Escape);
    });
    ShowErrorBox(QStringLiteral("Disk <full> & gone"));
    EXPECT_TRUE(checked);
}

TEST_F(SeamTest, RunCommandShowsWhatFailedAndKeepsWhatWasDone)
{
    int done = 0;
    RunCommand([&] {
        ++done;
        throw std::runtime_error("Cannot open file Σ.zst");
        ++done;
    });
    RunCommand([&] { throw 42; });
    RunCommand([&] { ++done; });
    EXPECT_EQ(done, 2);
    const QList<DialogSeam::ShownBox> shown = DialogSeam::takeShown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(shown[0].text, QStringLiteral("Cannot open file Σ.zst."));
    EXPECT_EQ(shown[1].text, QStringLiteral("Unknown error."));
}

TEST_F(SeamTest, AFailingCommandLeavesTheWindowUsable)
{
    struct Window : TForm {
        QPushButton* button = new QPushButton(clientArea());
        int runs = 0;
        void buttonClick()
        {
            ++runs;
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
    EXPECT_EQ(DialogSeam::takeShown().size(), 1);
}

TEST_F(SeamTest, OpenDialogTakesTheNameOnlyWhenConfirmed)
{
    TOpenDialog dialog;
    DialogSeam::setNextCancel();
    EXPECT_FALSE(dialog.execute());
    EXPECT_EQ(dialog.fileName(), QString());

    DialogSeam::setNextFileName(QStringLiteral("/saves/mario.zst"));
    EXPECT_TRUE(dialog.execute());
    EXPECT_EQ(dialog.fileName(), QStringLiteral("/saves/mario.zst"));

    DialogSeam::setNextCancel();
    EXPECT_FALSE(dialog.execute());
    EXPECT_EQ(dialog.fileName(), QStringLiteral("/saves/mario.zst"));
}

TEST(OpenDialog, FilterShowsTheDescriptionAndMatchesIgnoringCase)
{
    const QString filter = QStringLiteral("Αποθηκευμένα παιχνίδια ZSNES (*zs*)|*.zs*");
    EXPECT_EQ(TOpenDialog::qtNameFilters(filter),
              QStringList{QStringLiteral("Αποθηκευμένα παιχνίδια ZSNES (*zs*) (*.[zZ][sS]*)")});

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"mario.zst", "mario.zs1", "MARIO.ZST", "Yoshi.Zs9", "zsnes.cfg", "mario.srm", "notes.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    TOpenDialog component;
    component.setFilter(filter);
    component.setFileName(QDir::toNativeSeparators(dir.filePath(QStringLiteral("mario.zst"))));
    const auto dialog = component.createFileDialog();
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->defaultSuffix(), QString());
    EXPECT_TRUE(dialog->isSizeGripEnabled());
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());

    dialog->show();
    auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Αποθηκευμένα παιχνίδια ZSNES (*zs*)"));

    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    QStringList shown;
    const auto listShown = [&] {
        shown.clear();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            shown << view->model()->index(row, 0, root).data().toString();
        shown.sort();
        return shown.size() == 4;
    };
    EXPECT_TRUE(QTest::qWaitFor(listShown));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("MARIO.ZST"), QStringLiteral("Yoshi.Zs9"),
                                  QStringLiteral("mario.zs1"), QStringLiteral("mario.zst")}));
}

TEST(OpenDialog, ExecuteShowsQtsDialogAndKeepsTheConfirmedFile)
{
    DialogSeam::reset();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Mario.ZS1"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    TOpenDialog component;
    component.setFilter(QStringLiteral("States (*zs*)|*.zs*"));
    for (const bool confirm : {false, true}) {
        onNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            if (!confirm) {
                dialog->reject();
                return;
            }
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept checks the name
        });
        EXPECT_EQ(component.execute(), confirm);
        EXPECT_EQ(component.fileName(), confirm ? QDir::toNativeSeparators(path) : QString());
    }
}

TEST(Application, FirstFormIsTheMainFormAndRunEndsWhenItCloses)
{
    EXPECT_EQ(TApplication::title(), QStringLiteral("Kestrove"));
    TApplication application;
    EXPECT_EQ(TApplication::instance(), &application);
    TForm* main = application.createForm<TForm>();
    TForm* other = application.createForm<TForm>();
    EXPECT_EQ(application.mainForm(), main);
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(other->isVisible());

    bool wasShown = false;
    QTimer::singleShot(0, main, [&] {
        wasShown = main->isVisible();
        main->close();
    });
    EXPECT_EQ(application.run(), 0);
    EXPECT_TRUE(wasShown);
    EXPECT_FALSE(main->isVisible());
}
